#!/usr/bin/env bash
# The real program in an 80x25 tmux pane, started from a shell: the title's
# logo rolling in real time, the shell escape to a real shell and back to the
# same menu, and the quit screen left on the terminal with the prompt below
# it, in a pane whose own background is light: below the shell's line and
# the logo the rows keep the terminal's own colours. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

# The launcher runs in a directory whose name a shell would run as a command.
here="$work/x;touch pwned"
mkdir "$here"

logo1='                     ╥   ╓─╖ ╥╖╥ ──╖ ╓─╖ ╓─┐'
logo2='                     ║   ╟─╢ ║╙╢ ╓─╜ ║ ║ ╟─┘'
logo3='                     ╙── ╨ ╨ ╨ ╨ ╙── ╙─╜ ╨ ╨'

open_pane 80 25 "$here" env 'PS1=outer$ ' bash --norc --noprofile
tm set -g window-style 'fg=black,bg=white'
wait_for "the outer prompt" has_text 'outer$'
keys -l "$(lanzor_command SHELL=/bin/sh 'PS1=inner$ '); echo \"status=\$?\""
keys Enter
wait_for "lanzor in raw mode" lanzor_raw

# Title: the logo's colours roll on the real clock (its cells as drawn are
# title_test's).
wait_for "the title" has_text '< Press Any Key To Continue >'
first=$(tm capture-pane -e -p -t t -S 9 -E 9)
sleep 0.7
second=$(tm capture-pane -e -p -t t -S 9 -E 9)
[[ "$first" != "$second" ]] || fail "the logo's colours did not roll in 700 ms"

# Menu.
keys Space
wait_for "the title gone" lacks_text 'Press Any Key'
sleep 0.3
menu_text=$(screen)
menu_cells=$(cells)
menu_cursor=$(pane '#{cursor_x},#{cursor_y},#{cursor_flag}')

# Shell escape: its line, a real shell that moves away, and back to the same menu.
keys d
wait_for "the shell line" has_text 'Type EXIT to return to Lanzor'
expect_eq "shell line" "$(row 1)" 'Type EXIT to return to Lanzor'
wait_for "the inner prompt" has_text 'inner$'
keys -l 'cd / && echo "inner-ran-$((6 * 7))"'
keys Enter
wait_for "the inner shell's output" has_text 'inner-ran-42'
expect_cells 1 1 'Type EXIT to return to Lanzor' 15 0
keys -l 'printf "\033[12;70Hx\033[14;1H"'
keys Enter
wait_for "the inner shell's x" span_is 70 70 12 x
bg_is 12 1 69 -1 || fail "below the shell's line: $why"
keys -l 'exit'
keys Enter
wait_for "the menu back after the shell" screen_is "$menu_text"
sleep 0.3
expect_eq "menu after the shell" "$(screen)" "$menu_text"
[[ "$(cells)" == "$menu_cells" ]] || fail "menu colours differ after the shell"
expect_eq "cursor after the shell" "$(pane '#{cursor_x},#{cursor_y},#{cursor_flag}')" "$menu_cursor"
expect_eq "launcher's directory" "$(readlink "/proc/$pid/cwd")" "$here"
[[ -z "$(find "$work" -name pwned)" ]] || fail "a directory name was run as a command"

# Quit: the logo stays, the status follows on row 4, then the prompt.
keys q
wait_tenths=50 wait_for "the status line" has_text 'status='
expect_eq "quit row 1" "$(row 1)" "$logo1"
expect_eq "quit row 2" "$(row 2)" "$logo2"
expect_eq "quit row 3" "$(row 3)" "$logo3"
expect_eq "status" "$(row 4)" "status=0"
expect_exit 0
wait_for "the outer prompt after quitting" has_text 'outer$'
expect_eq "prompt" "$(row 5)" 'outer$'
for y in 1 2 3; do bg_is "$y" 1 44 0 || fail "the logo's rows: $why"; done
keys -l 'printf "\033[12;70Hy\033[14;1H"'
keys Enter
wait_for "the outer shell's y" span_is 70 70 12 y
bg_is 12 1 69 -1 || fail "below the logo after quitting: $why"
[[ -z "$(find "$work" -name pwned)" ]] || fail "a directory name was run as a command"
echo "PASS"
