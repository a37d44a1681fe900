#!/usr/bin/env bash
# Two real Lanzors in one DOOM directory, each in its own 80x25 pane. While
# the first one's game runs, the second one's launch is refused with the
# reason and its menu comes back; the first one's lanzor.bat is neither
# written nor removed. Once that game has ended, the second one launches
# with its own parameters. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

dir=$work/doom
mkdir "$dir"
make_stand_ins "$dir"

# The second Lanzor runs in session u of the same tmux server.
run2=$tmp/run2
keys_b() { in_pane u keys "$@"; }
screen_b() { in_pane u screen; }
b_has() { in_pane u has_text "$1"; }
on_fail() { echo "--- the second Lanzor:"; screen_b; stop_child; }

step="the first Lanzor's game"
run_lanzor 80 25 "$dir"
reach game
child=$(child_pid doom)
first_file=$(stat -c '%i %s' "$dir/lanzor.bat")

step="the second Lanzor's launch"
mkdir "$run2"
tm new-session -d -s u -x 80 -y 25 -c "$dir" bash "$wrapper" --hold "$run2" env "$lanzor"
wait_for "the second title screen" b_has 'Press Any Key'
keys_b x
wait_for "the second menu" b_has '(Level Selection)'
keys_b Right Down Down Down Space  # Ultra Violent
keys_b Enter
wait_for "the second dialog" b_has 'Play DooM With These Options? Y/N:'
keys_b y
wait_for "the reason" b_has 'Lanzor: lanzor.bat is in use by another Lanzor running DOOM from this directory.'
b_has 'Try again once its game has ended.' || fail "the reason's second line"
b_has 'Press Enter to return to Lanzor.' || fail "the prompt"
! b_has 'Level Selection' || fail "the screen was not cleared before the reason"
expect_eq "the first Lanzor's lanzor.bat" "$(stat -c '%i %s' "$dir/lanzor.bat")" "$first_file"
expect_eq "the game running" "$(child_pid doom)" "$child"
alive "$child" || fail "the first game ended"
keys_b Enter
wait_for "the second menu back" b_has '(Level Selection)'

step="the first game ends"
release_child
wait_for "the first game to end" child_ended
wait_for "the first menu back" has_text '(Level Selection)'
wait_for "the first Lanzor's files removed" launch_files_gone "$dir"

step="the second Lanzor's launch, now"
rm -f "$log/doom.pid"
keys_b Enter
wait_for "the second dialog" b_has 'Play DooM With These Options? Y/N:'
keys_b y
wait_for "the second game" test -s "$log/doom.pid"
child=$(child_pid doom)
expect_eq "the second game's response file" "$(cat "$log/doom.response")" "  -skill 4"
release_child
wait_for "the second game to end" child_ended
wait_for "the second menu back" b_has '(Level Selection)'
wait_for "the second Lanzor's files removed" launch_files_gone "$dir"

step="both quit"
keys_b q
wait_for "the second Lanzor to end" test -s "$run2/status"
expect_eq "the second Lanzor's exit status" "$(<"$run2/status")" 0
keys q
expect_exit 0
expect_eq "the directory afterwards" "$(ls -A "$dir" | tr '\n' ' ')" "doom sersetup "
echo "two_lanzors: the second launch gave way while the first game ran, and ran once it had ended"
