#!/usr/bin/env bash
# Keys with Shift, Ctrl and Alt as tmux sends them (xterm's forms, Alt as an
# Esc prefix), through the real binary and the terminal's terminfo entry:
# Shift+F1 ends the title, Shift+arrows move, Alt+Esc does not quit, Alt+F7
# answers the dialog as "n" and Shift+F6 as "Y". $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

make_stand_ins "$work"
for term in xterm-256color screen; do
    step="$term"
    run_lanzor 80 25 "$work" TERM="$term" STAND_IN_LOG="$log"
    clear_log
    wait_for "the title screen" has_text 'Press Any Key'
    keys S-F1
    wait_for "the main menu after Shift+F1" has_text '(Level Selection)'
    wait_for "the cursor on Knee Deep In The Dead" cursor_at 6 4
    keys S-Down
    wait_for "Shift+Down moving the cursor" cursor_at 6 5
    keys S-Right
    wait_for "Shift+Right moving the cursor" cursor_at 44 5
    keys C-Left S-Up
    wait_for "Ctrl+Left moving nothing, then Shift+Up" cursor_at 44 4

    # tmux writes Alt+Esc as ESC ESC at once: no key, the menu stays.
    keys M-Escape
    sleep 0.5
    lanzor_raw || fail "Alt+Esc quit the program"
    cursor_at 44 4 || fail "Alt+Esc moved the cursor"

    keys Enter
    wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    keys M-F7
    wait_for "Alt+F7 answering no" lacks_text 'Play DooM With These Options?'
    wait_for "the cursor back on its option" cursor_at 44 4
    keys Enter
    wait_for "the dialog again" has_text 'Play DooM With These Options? Y/N:'
    keys S-F6
    wait_for "Shift+F6 starting the game" test -s "$log/doom.pid"
    release_child
    wait_for "the menu back after the game" has_text '(Level Selection)'
    keys q
    expect_exit 0
done
echo "PASS: modified keys"
