#!/usr/bin/env bash
# The main menu in a real 80x25 tmux pane: a few options toggled and a digit
# field typed, then the colours read back from the terminal. $1 is the lanzor
# binary.
set -euo pipefail
. "$(dirname "$0")/lib/tmux.sh" "$@"

run_lanzor 80 25 "$work"

# Past the title screen to the menu: any key once the program reads keys.
wait_for "the title screen" has_text 'Press Any Key'
keys x
wait_for "the main menu" has_text '(Level Selection)'
wait_for "the cursor on Knee Deep In The Dead" cursor_at 6 4

# As drawn: a panel edge, a caption, a label and an unselected mark.
expect_cells 2 2 "▄▄▄▄▄▄▄▄" 15 0
expect_cells 2 10 "▄" 7 0
expect_cells 1 15 "(" 8 0
expect_cells 1 16 "L" 7 0
expect_cells 1 17 "evel" 15 0
expect_cells 4 5 "[" 8 7
expect_cells 4 6 "√" 12 7
expect_cells 4 13 "[" 5 0
expect_cells 4 14 "Knee" 13 0

# Episode 1, then Hurt Me Plenty, then Turbo with 0 8 0.
keys Space Right Down Down Space Left Down Down Down Down Space
wait_for "the turbo field" cursor_at 22 17
keys 0 8 0
wait_for "the cursor back on Turbo" cursor_at 6 17

expect_cells 4 6 "√" 10 7
expect_cells 6 44 "√" 10 7
expect_cells 17 6 "√" 10 7
expect_cells 17 22 "080" 15 0
expect_cells 17 21 "[" 5 0
expect_cells 17 25 "]" 5 0
expect_cells 5 6 "√" 12 7
expect_cells 4 44 "√" 12 7

# Shores Of Hell takes the episode over from Knee Deep In The Dead.
keys Up Up Up Up Up Space
wait_for "Shores Of Hell selected" cells_are 5 6 "√" 10 7
cursor_at 6 5 || fail "cursor not on Shores Of Hell"
expect_cells 4 6 "√" 12 7

keys q
expect_exit 0
echo "menu e2e: ok"
