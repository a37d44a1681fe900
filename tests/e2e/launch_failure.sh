#!/usr/bin/env bash
# A game that cannot be found, and one that fails: what the shell and the
# game printed stays on the terminal with Lanzor's line below it until Enter
# (or Ctrl-C or Ctrl-\), then the same menu comes back. Other keys typed
# there are dropped unseen. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

dir=$work/doom
mkdir "$dir"
# No doom anywhere: a plain PATH, an empty DOOM directory, and the program
# copied alone, without its own doom beside it.
mkdir "$work/bin"
cp "$lanzor" "$work/bin/lanzor"
lanzor=$work/bin/lanzor
run_lanzor 80 25 "$dir" PATH=/usr/bin:/bin
wait_for "the title" has_text '< Press Any Key To Continue >'
keys Space
wait_for "the menu" has_text '(Level Selection)'
sleep 0.3
menu_text=$(screen)

step="doom not found"
keys Enter
wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
keys y
wait_for "the failure line" has_text 'ended with exit status 127.'
has_text 'doom: not found' || fail "the shell's own message was covered"
has_text 'Lanzor: "doom @lanzor.bat" ended with exit status 127.' || fail "the failure line"
has_text 'Press Enter to return to Lanzor.' || fail "the prompt"
expect_eq "cursor shown while waiting" "$(pane '#{cursor_flag}')" 1
# At the pause every key but Enter, Ctrl-C and Ctrl-\ is dropped unseen,
# Ctrl-D among them: nothing is echoed under the prompt and the wait goes on.
pause_picture=$(picture)
dropped=("-l xyz" "C-d" "Escape q y" "Down" "C-s" "Tab" "BSpace" "F1")
for k in "${dropped[@]}"; do
    # shellcheck disable=SC2086  # a key name, or -l and the letters
    keys $k
done
wait_for "the pause to hold still" holds_still
expect_eq "the pause after ${#dropped[@]} other keys" "$held" "$pause_picture"
alive "$pid" || fail "lanzor has ended"
keys Enter
wait_for "the menu back" screen_is "$menu_text"
[[ ! -e $dir/lanzor.bat ]] || fail "lanzor.bat left after the launch"

# Enter ends the pause, and so do Ctrl-C and Ctrl-\, as they end a game:
# the menu comes back, the program goes on.
# It also writes a z at (70,20): the cells before it show the screen's
# background there, the terminal's own.
printf '#!/bin/sh\necho "E_Init: no IWAD found" >&2\nprintf "\\033[20;70Hz\\033[21;1H"\nexit 1\n' >"$dir/doom"
chmod +x "$dir/doom"
for key in Enter C-c 'C-\'; do
    step="a game that fails, then $key"
    keys Enter
    wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    keys y
    wait_for "the failure line" has_text 'ended with exit status 1.'
    has_text 'E_Init: no IWAD found' || fail "the game's own message was covered"
    bg_is 20 1 69 -1 || fail "the launch screen in the terminal's own colours: $why"
    keys "$key"
    wait_for "the menu back" screen_is "$menu_text"
    alive "$pid" || fail "lanzor has ended"
    [[ ! -e $dir/lanzor.bat ]] || fail "lanzor.bat left after the launch"
done

step="a game that ends well"
printf '#!/bin/sh\necho played > played.txt\n' >"$dir/doom"
keys Enter
wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
keys y
wait_for "the game to run" test -e "$dir/played.txt"
wait_for "the menu back at once" screen_is "$menu_text"

keys q
expect_exit 0
[[ -z "$(ls -A "$dir" | grep -v -e '^doom$' -e '^played.txt$')" ]] || fail "files left: $(ls -A "$dir")"
