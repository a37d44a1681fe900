#!/usr/bin/env bash
# What a child leaves behind must not reach the menu: the terminal modes a
# shell left on, a terminal a game left non-blocking, keys typed while a game
# ran. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

make_stand_ins "$work"
# A game of its own that leaves the terminal non-blocking and fails.
failing=$work/failing
mkdir "$failing"
cp "$fixtures/nonblocking-doom" "$failing/doom"

modes() { pane '#{alternate_on},#{insert_flag},#{keypad_cursor_flag},#{keypad_flag},#{mouse_any_flag},#{origin_flag},#{wrap_flag},#{scroll_region_upper},#{scroll_region_lower}'; }
plain_modes=0,0,0,0,0,0,1,0,24
modes_are_plain() { [[ "$(modes)" == "$plain_modes" ]]; }
row4=' ███[√]███  [Knee Deep In The Dead]    ███[√]███  [Please Don'"'"'t Hurt Me]'

step="modes left by the shell"
run_lanzor 80 25 "$work" SHELL="$fixtures/messy-shell"
reach menu
wait_for "a still menu" holds_still
menu=$held
keys d
wait_for "the menu back after the shell" shows_picture "$menu"
modes_are_plain || fail "modes after the shell: $(modes), want $plain_modes"
keys Space
wait_for "Knee Deep In The Dead selected" cells_are 4 6 "√" 10 7
expect_eq "row 4 after a toggle" "$(row 4 | sed 's/ *$//')" "$row4"
keys q
expect_exit 0

step="a game that left the terminal non-blocking"
run_lanzor 80 25 "$failing"
reach menu
keys Enter
wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
keys y
wait_for "the failure shown" has_text 'ended with exit status 3'
sleep 1
has_text 'ended with exit status 3' || fail "the pause did not wait for Enter"
has_text 'the game gave up' || fail "the game's own words are gone"
keys Enter
wait_for "the menu back" has_text '(Level Selection)'
keys q
expect_exit 0

step="Esc typed while a game ran"
run_lanzor 80 25 "$work"
reach menu
keys Enter
wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
keys y
wait_for "the game running" test -s "$log/doom.pid"
keys Escape
sleep 0.2
release_child
wait_for "the menu back" has_text '(Level Selection)'
sleep 0.5
alive "$pid" || fail "a key typed at the game reached the menu"
keys q
expect_exit 0
echo "child_left: modes, a non-blocking terminal and typed-ahead keys all kept from the menu"
