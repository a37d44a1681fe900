#!/usr/bin/env bash
# Keys as a terminal that is not tmux sends them, written raw into the pane:
# xterm's 8-bit Alt+x (U+00F8, which CP437 lacks) ends the title, and
# urxvt's Alt+Down, ESC ESC [ B in one write, is no key on the menu, where
# the same bytes apart are Esc, which quits. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

# The bytes Lanzor has read so far, and whether n more have been read since.
read_bytes() { sed -n 's/^rchar: //p' "/proc/$pid/io"; }
read_since() { (($(read_bytes) >= $1 + $2)); }  # before n

# A long ESCDELAY: Down's sequence must come after the Escs, but before
# Esc Esc alone is given up as Alt+Esc, which a loaded machine's tmux
# client might not manage in the default 100 ms.
run_lanzor 80 25 "$work" TERM=xterm-256color ESCDELAY=2000
wait_for "the title screen" has_text 'Press Any Key'
keys -H c3 b8
wait_for "the main menu after U+00F8" has_text '(Level Selection)'
wait_for "the cursor on Knee Deep In The Dead" cursor_at 6 4

# -H: tmux would decode its own M-Down and send it in xterm's form.
keys -H 1b 1b 5b 42
sleep 0.5
lanzor_raw || fail "urxvt's Alt+Down quit the program"
cursor_at 6 4 || fail "urxvt's Alt+Down moved the cursor"
keys Down
wait_for "Down after it" cursor_at 6 5

# Apart: Down's sequence only once Lanzor has read the two Escs, since
# bytes that share a read arrive together whatever the pause between the
# writes (a loaded machine may not run Lanzor in between).
read_before=$(read_bytes)
keys -H 1b 1b
wait_for "Lanzor to read Esc Esc" read_since "$read_before" 2
sleep 0.02
keys -H 5b 42
expect_exit 0
echo "PASS: any key"
