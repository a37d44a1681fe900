#!/usr/bin/env bash
# A file of the user's own at lanzor.bat or lanzor2.bat is kept byte for byte:
# the launch is refused with the reason, and Enter brings the menu back. What
# a killed Lanzor left there (its own bytes, or an empty file) is removed and
# made anew. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

dir=$work/doom
mkdir "$dir"
make_stand_ins "$dir"
printf 'my precious notes\n' >"$work/notes"

for row in "lanzor.bat plain" "lanzor2.bat serial"; do
    read -r name kind <<<"$row"
    step="the user's own $name, a $kind launch"
    cp -p "$work/notes" "$dir/$name"
    before=$(stat -c '%i %s %Y' "$dir/$name")
    run_lanzor 80 25 "$dir"
    reach menu
    if [[ $kind == serial ]]; then
        keys Right Down Down Down Down Down Down Down Down Space  # All Ready Connected
        wait_for "All Ready Connected selected" cells_are 19 44 "√" 10 7
    fi
    keys Enter
    wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    keys y
    wait_for "the reason" has_text "Lanzor: $name is not Lanzor's own file; move it away to play."
    has_text 'Press Enter to return to Lanzor.' || fail "the prompt"
    [[ ! -e $log/doom.pid ]] || fail "a game was run"
    keys Enter
    wait_for "the menu back" has_text '(Level Selection)'
    cmp -s "$dir/$name" "$work/notes" || fail "$name changed: [$(cat -A "$dir/$name")]"
    expect_eq "$name's inode, size and time" "$(stat -c '%i %s %Y' "$dir/$name")" "$before"
    keys q
    expect_exit 0
    expect_eq "the directory afterwards" "$(ls -A "$dir" | tr '\n' ' ')" "doom $name sersetup "
    rm "$dir/$name"
done

step="a killed Lanzor's files"
: >"$dir/lanzor.bat"  # killed between making it and writing it
printf 'sersetup -dial 5551234 -com4 @lanzor.bat' >"$dir/lanzor2.bat"
run_lanzor 80 25 "$dir"
reach serial
expect_eq "the response file" "$(cat "$log/doom.response")" " "
expect_eq "the batch file" "$(cat "$log/doom.serial")" "sersetup -com1 @lanzor.bat"
release_child
wait_for "the menu back" has_text '(Level Selection)'
wait_for "the files removed" launch_files_gone "$dir"
keys q
expect_exit 0

echo "own_files: the user's lanzor.bat and lanzor2.bat kept byte for byte and the launch refused; a killed run's files replaced"
