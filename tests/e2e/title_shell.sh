#!/usr/bin/env bash
# The real program in an 80x25 tmux pane: the rolling title, the menu, the
# shell escape and back, and the quit screen left on the terminal with the
# prompt below it. $1 is the lanzor binary.
set -euo pipefail
lanzor=$(realpath "$1")
if ! command -v tmux >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq tmux >/dev/null
fi
export LC_ALL=C.UTF-8

sock="lanzor-e2e-title-$$"
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
# The launcher runs in a directory whose name a shell would run as a command.
here="$work/x;touch pwned"
mkdir "$here"
printf 'set -g status off\n' >"$work/tmux.conf"

tm() { tmux -L "$sock" "$@"; }
screen() { tm capture-pane -p -t t; }
row() { screen | sed -n "${1}p"; }
fail() {
    echo "FAIL: $*" >&2
    screen >&2 || true
    exit 1
}
wait_for() {  # text [tenths of a second]
    local i
    for ((i = 0; i < ${2:-100}; i++)); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "timed out waiting for: $1"
}
expect_eq() {  # what got want
    [[ "$2" == "$3" ]] || fail "$1: got [$2], want [$3]"
}

logo1='                     ╥   ╓─╖ ╥╖╥ ──╖ ╓─╖ ╓─┐'
logo2='                     ║   ╟─╢ ║╙╢ ╓─╜ ║ ║ ╟─┘'
logo3='                     ╙── ╨ ╨ ╨ ╨ ╙── ╙─╜ ╨ ╨'

tm -u -f "$work/tmux.conf" new-session -d -s t -x 80 -y 25 -c "$here" \
    -e 'PS1=outer$ ' bash --norc --noprofile
expect_eq "pane size" "$(tm display -p -t t '#{pane_width}x#{pane_height}')" "80x25"
wait_for 'outer$'
tm send-keys -t t -l "SHELL=/bin/sh PS1='inner\$ ' $(printf %q "$lanzor"); echo \"status=\$?\""
tm send-keys -t t Enter

# Title: drawn once, cursor hidden, the logo's colours rolling.
wait_for '< Press Any Key To Continue >'
expect_eq "credit line" "$(row 1)" '                      Lanzor    v1.2     By Hobart'
expect_eq "logo top" "$(row 10)" "$logo1"
expect_eq "logo bottom" "$(row 12)" "$logo3"
expect_eq "title cursor visible" "$(tm display -p -t t '#{cursor_flag}')" 0
first=$(tm capture-pane -e -p -t t -S 9 -E 9)
sleep 0.7
second=$(tm capture-pane -e -p -t t -S 9 -E 9)
[[ "$first" != "$second" ]] || fail "the logo's colours did not roll in 700 ms"
expect_eq "logo top after a pass" "$(row 10)" "$logo1"

# Menu.
tm send-keys -t t Space
for ((i = 0; i < 100; i++)); do
    screen | grep -qF 'Press Any Key' || break
    sleep 0.1
done
sleep 0.3
menu_text=$(screen)
menu_cells=$(tm capture-pane -e -p -t t)
menu_cursor=$(tm display -p -t t '#{cursor_x},#{cursor_y},#{cursor_flag}')
pid=$(ps -o pid= --ppid "$(tm display -p -t t '#{pane_pid}')" | tr -d ' ')
[[ -n "$pid" ]] || fail "lanzor is not running"

# Shell escape: its line, a real shell that moves away, and back to the same menu.
tm send-keys -t t d
wait_for 'Type EXIT to return to Lanzor'
expect_eq "shell line" "$(row 1)" 'Type EXIT to return to Lanzor'
wait_for 'inner$'
tm send-keys -t t -l 'cd / && echo "inner-ran-$((6 * 7))"'
tm send-keys -t t Enter
wait_for 'inner-ran-42'
tm send-keys -t t -l 'exit'
tm send-keys -t t Enter
for ((i = 0; i < 100; i++)); do
    [[ "$(screen)" == "$menu_text" ]] && break
    sleep 0.1
done
sleep 0.3
expect_eq "menu after the shell" "$(screen)" "$menu_text"
[[ "$(tm capture-pane -e -p -t t)" == "$menu_cells" ]] || fail "menu colours differ after the shell"
expect_eq "cursor after the shell" "$(tm display -p -t t '#{cursor_x},#{cursor_y},#{cursor_flag}')" "$menu_cursor"
expect_eq "launcher's directory" "$(readlink "/proc/$pid/cwd")" "$here"
[[ -z "$(find "$work" -name pwned)" ]] || fail "a directory name was run as a command"

# Quit: the logo stays, the status follows on row 4, then the prompt.
tm send-keys -t t q
wait_for 'status=' 50
expect_eq "quit row 1" "$(row 1)" "$logo1"
expect_eq "quit row 2" "$(row 2)" "$logo2"
expect_eq "quit row 3" "$(row 3)" "$logo3"
expect_eq "status" "$(row 4)" "status=0"
wait_for 'outer$'
expect_eq "prompt" "$(row 5)" 'outer$'
[[ -z "$(find "$work" -name pwned)" ]] || fail "a directory name was run as a command"
echo "PASS"
