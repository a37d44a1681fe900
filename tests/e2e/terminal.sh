#!/usr/bin/env bash
# The terminal session of the real binary in tmux: raw mode taken and given
# back on q, on SIGTERM and around Ctrl-Z; the notice on a small terminal; a
# start past a terminfo entry that never opens; the refusal to run without one. Checks hold for any screen, not what it shows.
# $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"
wait_tenths=50

start() { run_lanzor "$1" "$2" "$work" TERM=xterm-256color; }  # cols rows
stopped() { [[ "$(ps -o stat= -p "$pid")" == T* ]]; }
running() { [[ "$(ps -o stat= -p "$pid")" != T* ]]; }
gone() { ! kill -0 "$pid" 2>/dev/null; }

# 1. A key, then q: status 0 and the modes as they were.
step="key and q"
start 80 25
keys x
sleep 0.3
keys q
expect_exit 0
cursor_visible || fail "cursor hidden after q"

# 2. SIGTERM while it waits: the terminal restored, then the signal's death.
step="SIGTERM"
start 80 25
kill -TERM "$pid"
wait_for "exit after SIGTERM" ended
gone || fail "lanzor still running after SIGTERM"
expect_exit $((128 + 15))
cursor_visible || fail "cursor hidden after SIGTERM"

# 3. Ctrl-Z stops it with the terminal given back; fg (SIGCONT) takes it again
# and repaints what it showed.
step="Ctrl-Z"
start 80 25
# The key must be read before Ctrl-Z: the terminal flushes typed-ahead keys
# on a signal key. Then the screen, colours and all, must hold still.
keys x
settled() {
    local a b
    a=$(cells) && sleep 0.3 && b=$(cells) && sleep 0.3 && shown=$(cells)
    [[ "$a" == "$b" && "$b" == "$shown" ]]
}
wait_for "a still screen" settled
keys C-z
wait_for "stopped by Ctrl-Z" stopped
expect_eq "stty while stopped" "$(tty_modes)" "$(modes_before)"
cursor_visible || fail "cursor hidden while stopped"
resume_job
wait_for "running again" running
raw_again() { [[ "$(tty_modes)" != "$(modes_before)" ]]; }
wait_for "raw mode after SIGCONT" raw_again
repainted() { [[ "$(cells)" == "$shown" ]]; }
wait_for "the screen repainted after SIGCONT" repainted
keys q
expect_exit 0

# 4. Too small: a notice naming the size needed, keys left unread; large
# enough again: the whole screen back.
step="small terminal"
start 60 20
notice() { screen | head -1 | grep -qF "80x25"; }
wait_for "the too-small notice" notice
keys q
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "a key was read while the terminal was too small"
tm resize-window -t t -x 80 -y 25
back() { ! notice && has_text 'Press Any Key'; }
wait_for "the title back at 80x25" back
# The q typed at the notice was dropped, not kept for the title screen.
sleep 0.3
has_text 'Press Any Key' || fail "a key typed at the notice left the title screen"
keys x
wait_for "the main menu" has_text '(Level Selection)'
keys q
expect_exit 0

# 5. A terminfo entry that is a FIFO, which no open ever returns from: about
# 2 s later Lanzor starts as on a terminal with no entry, its child reaped,
# and works.
step="terminfo entry a FIFO"
mkdir -p "$work/terminfo/x"
mkfifo "$work/terminfo/x/xterm-fifo"
started=$(date +%s%N)
wait_tenths=80 run_lanzor 80 25 "$work" TERM=xterm-fifo TERMINFO="$work/terminfo"
took_ms=$((($(date +%s%N) - started) / 1000000))
((took_ms >= 1900 && took_ms < 6000)) || fail "raw mode after $took_ms ms"
[[ -z "$(pgrep -P "$pid")" ]] || fail "a child left: $(ps -o pid,stat,args --ppid "$pid")"
wait_for "the title" has_text 'Press Any Key'
keys x
wait_for "the main menu" has_text '(Level Selection)'
keys Down
wait_for "the cursor on Shores Of Hell" cursor_at 6 5
keys q
expect_exit 0
# SIGTERM while the child waits: the child does not outlive Lanzor. The
# wait lasts 2 s, which a loaded machine's polling may miss: then again,
# in a fresh pane (opening one ends the last).
learning() { pid=$(pgrep -P "$(cat "$run/wrapper" 2>/dev/null)" -x lanzor) && child=$(pgrep -P "$pid"); }
for ((try = 1; ; try++)); do
    rm -rf "$run" && mkdir "$run"
    open_pane 80 25 "$work" bash "$wrapper" --hold "$run" env TERM=xterm-fifo TERMINFO="$work/terminfo" "$lanzor"
    for ((i = 0; i < 60; i++)); do
        learning && break 2
        sleep 0.05
    done
    ((try < 5)) || fail "the terminfo child never seen in 5 tries"
done
kill -TERM "$pid"
at_exit() { [[ -z ${child:-} ]] || kill -KILL "$child" 2>/dev/null || true; }
wait_for "the terminfo child gone with Lanzor" child_ended
child=

# 6. Not a terminal: a message on standard error and a non-zero status, at once.
step="not a terminal"
status=0
timeout 5 "$lanzor" </dev/null >"$work/out" 2>"$work/err" || status=$?
[[ $status -ne 0 && $status -ne 124 ]] || fail "status $status without a terminal"
grep -q "must be a terminal" "$work/err" || fail "no message without a terminal: $(cat "$work/err")"

echo "terminal: all checks passed; past a FIFO terminfo entry in $took_ms ms"
