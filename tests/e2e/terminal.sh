#!/usr/bin/env bash
# The terminal session of the real binary in tmux: raw mode taken and given
# back on q, on SIGTERM and around Ctrl-Z; the notice on a small terminal; the
# refusal to run without one. Checks hold for any screen, not what it shows.
# $1 is the lanzor binary.
set -euo pipefail
lanzor=$(realpath "$1")
if ! command -v tmux >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq tmux >/dev/null
fi
export LC_ALL=C.UTF-8

sock="lanzor-e2e-terminal-$$"
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'set -g status off\n' >"$work/tmux.conf"

# Runs lanzor in the pane as a job-control shell would, with the modes
# recorded before and after, then keeps the pane open. A job stopped by Ctrl-Z
# is brought back with fg once the file "resume" appears.
cat >"$work/wrap.sh" <<'WRAP'
#!/usr/bin/env bash
set -m
out=$1
shift
stty -g >"$out/before"
"$@" && status=0 || status=$?
while ((status == 128 + 20)); do
    until [[ -e "$out/resume" ]]; do sleep 0.05; done
    rm -f "$out/resume"
    fg >/dev/null && status=0 || status=$?
done
stty -g >"$out/after"
echo "$status" >"$out/status"
exec sleep 600
WRAP

tm() { tmux -L "$sock" "$@"; }
screen() { tm capture-pane -p -t t; }
step=
fail() {
    echo "FAIL ($step): $*" >&2
    screen >&2 || true
    exit 1
}
wait_until() {  # what, then a command that succeeds once it holds
    local what=$1 i
    shift
    for ((i = 0; i < 50; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    fail "timed out waiting for: $what"
}
expect_eq() {  # what got want
    [[ "$2" == "$3" ]] || fail "$1: got [$2], want [$3]"
}

# Starts a run in a fresh cols x rows session and sets $pid to lanzor's.
start() {  # cols rows
    tm kill-server 2>/dev/null || true
    rm -f "$work/before" "$work/after" "$work/status" "$work/resume"
    tm -f "$work/tmux.conf" new-session -d -s t -x "$1" -y "$2" \
        "TERM=xterm-256color bash $work/wrap.sh $work $lanzor"
    local wrapper
    wrapper=$(tm display -p -t t '#{pane_pid}')
    [[ -n $wrapper ]] || fail "the pane did not start"
    pid=
    lanzor_started() {
        pid=$(pgrep -P "$wrapper" -x lanzor) && [[ -s "$work/before" && "$(tty_modes)" != "$(cat "$work/before")" ]]
    }
    wait_until "lanzor in raw mode" lanzor_started
}
tty_modes() { stty -g -F "$(tm display -p -t t '#{pane_tty}')"; }
finished() { [[ -s "$work/status" && -s "$work/after" ]]; }
cursor_shown() { [[ "$(tm display -p -t t '#{cursor_flag}')" == 1 ]]; }
stopped() { [[ "$(ps -o stat= -p "$pid")" == T* ]]; }
running() { [[ "$(ps -o stat= -p "$pid")" != T* ]]; }
gone() { ! kill -0 "$pid" 2>/dev/null; }

# 1. A key, then q: status 0 and the modes as they were.
step="key and q"
start 80 25
tm send-keys -t t x
sleep 0.3
tm send-keys -t t q
wait_until "exit after q" finished
expect_eq "status after q" "$(cat "$work/status")" 0
expect_eq "stty after q" "$(cat "$work/after")" "$(cat "$work/before")"
cursor_shown || fail "cursor hidden after q"

# 2. SIGTERM while it waits: the terminal restored, then the signal's death.
step="SIGTERM"
start 80 25
kill -TERM "$pid"
wait_until "exit after SIGTERM" finished
gone || fail "lanzor still running after SIGTERM"
expect_eq "status after SIGTERM" "$(cat "$work/status")" $((128 + 15))
expect_eq "stty after SIGTERM" "$(cat "$work/after")" "$(cat "$work/before")"
cursor_shown || fail "cursor hidden after SIGTERM"

# 3. Ctrl-Z stops it with the terminal given back; fg (SIGCONT) takes it again
# and repaints what it showed.
step="Ctrl-Z"
start 80 25
# The key must be read before Ctrl-Z: the terminal flushes typed-ahead keys
# on a signal key. Then the screen, colours and all, must hold still.
tm send-keys -t t x
coloured() { tm capture-pane -p -e -t t; }
settled() {
    local a b
    a=$(coloured) && sleep 0.3 && b=$(coloured) && sleep 0.3 && shown=$(coloured)
    [[ "$a" == "$b" && "$b" == "$shown" ]]
}
wait_until "a still screen" settled
tm send-keys -t t C-z
wait_until "stopped by Ctrl-Z" stopped
expect_eq "stty while stopped" "$(tty_modes)" "$(cat "$work/before")"
cursor_shown || fail "cursor hidden while stopped"
touch "$work/resume"
wait_until "running again" running
raw_again() { [[ "$(tty_modes)" != "$(cat "$work/before")" ]]; }
wait_until "raw mode after SIGCONT" raw_again
repainted() { [[ "$(coloured)" == "$shown" ]]; }
wait_until "the screen repainted after SIGCONT" repainted
tm send-keys -t t q
wait_until "exit after q" finished
expect_eq "status after Ctrl-Z and q" "$(cat "$work/status")" 0
expect_eq "stty after Ctrl-Z and q" "$(cat "$work/after")" "$(cat "$work/before")"

# 4. Too small: a notice naming the size needed, keys left unread; large
# enough again: the whole screen back.
step="small terminal"
start 60 20
notice() { screen | head -1 | grep -qF "80x25"; }
wait_until "the too-small notice" notice
tm send-keys -t t q
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "a key was read while the terminal was too small"
tm resize-window -t t -x 80 -y 25
back() { ! notice && [[ -n "$(screen | tr -d ' \n')" ]]; }
wait_until "the screen back at 80x25" back
tm send-keys -t t q
wait_until "exit after q" finished
expect_eq "stty after the small terminal" "$(cat "$work/after")" "$(cat "$work/before")"

# 5. Not a terminal: a message on standard error and a non-zero status, at once.
step="not a terminal"
status=0
timeout 5 "$lanzor" </dev/null >"$work/out" 2>"$work/err" || status=$?
[[ $status -ne 0 && $status -ne 124 ]] || fail "status $status without a terminal"
grep -q "must be a terminal" "$work/err" || fail "no message without a terminal: $(cat "$work/err")"

echo "terminal: all checks passed"
