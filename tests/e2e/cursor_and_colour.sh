#!/usr/bin/env bash
# The cursor shapes and the way out, and the screen without colour, as the
# real binary writes them in tmux: every byte it writes is kept (pipe-pane).
# tmux answers the device attributes but not the cursor shape query, so the
# way out keeps the terminal's default shape; a typed-in answer stands for a
# terminal that does answer. Under TERM=vt100 no colour goes out and the
# marks read back in reverse video or plain (capture-pane -e).
# $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

bytes=$tmp/bytes
# Lanzor from a shell in a fresh pane, its output kept in $bytes.
start() {  # TERM [env arguments...]
    local term=$1
    shift
    open_pane 80 25 "$work" env 'PS1=$ ' bash --norc --noprofile
    wait_for "the prompt" has_text '$'
    : >"$bytes"
    tm pipe-pane -o -t t "cat >>$(printf %q "$bytes")"
    keys -l "$(lanzor_command TERM="$term" "$@")"
    keys Enter
    wait_for "lanzor in raw mode" lanzor_raw
    wait_for "the title" has_text 'Press Any Key'
}
# The cursor shapes (DECSCUSR) written so far, one a line: "1" for ESC [ 1 q.
shapes() { grep -ao $'\e\[[0-9] q' "$bytes" | tr -dc '0-9\n'; }
last_shape() { shapes | tail -1; }
shape_is() { [[ "$(last_shape)" == "$1" ]]; }
has_bytes() { grep -qaF -- "$1" "$bytes"; }
menu_up() {
    keys x
    wait_for "the main menu" has_text '(Level Selection)'
}

# 1. No answer (tmux): asked once, blinking block on the menu, blinking
# underline on the quit screen, and the default shape on the way out.
step="no answer"
start tmux-256color
has_bytes $'\eP$q q\e\\\e[c' || fail "the cursor shape query was not sent"
menu_up
wait_for "the block cursor" shape_is 1
keys q
expect_exit 0
expect_eq "shapes written" "$(shapes | tr '\n' ' ')" "1 3 0 "

# 2. An answer (a steady underline, as xterm sends it) while the title
# waits: no key, and the shell and every way out get that shape, here
# SIGTERM.
step="answered"
start tmux-256color SHELL=/bin/sh 'PS1=inner$ '
keys -l $'\eP1$r4 q\e\\'
sleep 0.3
has_text 'Press Any Key' || fail "the answer ended the title as a key"
menu_up
keys d
wait_for "the shell's prompt" has_text 'inner$'
wait_for "the user's shape in the shell" shape_is 4
keys -l 'exit'
keys Enter
wait_for "the menu back" has_text '(Level Selection)'
wait_for "the block cursor again" shape_is 1
kill -TERM "$pid"
expect_exit $((128 + 15))
expect_eq "last shape" "$(last_shape)" 4

# 3. TERM=linux is never asked.
step="linux"
start linux
keys q
sleep 0.2
keys q
expect_exit 0
has_bytes $'\eP$q' && fail "the Linux console was asked for its cursor shape"

# 4. TERM=vt100: no colour at all; the selected mark in reverse video, a
# cleared one plain, with the cursor an underline over either.
step="vt100"
start vt100
has_bytes $'\eP$q' && fail "a VT100 was asked for its cursor shape"
menu_up
keys Space
# Whether cell (x,y) reads back in reverse video.
mark_reverse() {  # x y
    read_row "$2"
    ((${rev[$1]:-0}))
}
wait_for "the selected mark in reverse" mark_reverse 6 4
mark_reverse 6 5 && fail "a cleared mark is in reverse video"
mark_reverse 5 4 && fail "the selected mark's box is in reverse video"
mark_reverse 14 4 && fail "a label is in reverse video"
cursor_at 6 4 || fail "the cursor is not on the selected mark"
expect_eq "cursor over the selected mark" "$(last_shape)" 3
keys Down
wait_for "the cursor on a cleared mark" cursor_at 6 5
mark_reverse 6 5 && fail "the cleared mark under the cursor is in reverse video"
expect_eq "cursor over the cleared mark" "$(last_shape)" 3
# No colour code in anything written: SGR parameters 30-49 and 90-107.
colour=$(grep -aoE $'\e\\[[0-9;]*m' "$bytes" | tr -d '\033[m' | tr ';' '\n' | grep -E '^(3[0-9]|4[0-9]|9[0-7]|10[0-7])$' | sort -u | tr '\n' ' ' || true)
expect_eq "colour codes under vt100" "$colour" ""
keys q
expect_exit 0

echo "cursor_and_colour: all checks passed"
