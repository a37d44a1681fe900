#!/usr/bin/env bash
# The processor time the real program takes while it waits: 10 s on the
# rolling title screen, then 10 s on the main menu waiting for a key, in an
# 80x25 tmux pane. Reads utime+stime from /proc/PID/stat (clock ticks) and the
# scheduler's run time from /proc/PID/schedstat (ns). Target: under 0.5% of
# one core each; exits 1 when a phase misses it.
# Usage: bench/idle_cpu_bench.sh path/to/lanzor [seconds]
set -euo pipefail
lanzor=$(realpath "${1:?usage: $0 path/to/lanzor [seconds]}")
secs=${2:-10}
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 2; }
export LC_ALL=C.UTF-8

sock="lanzor-bench-$$"
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'set -g status off\n' >"$work/tmux.conf"
tm() { tmux -L "$sock" "$@"; }
shows() { tm capture-pane -p -t b | grep -qF -- "$1"; }

tm -u -f "$work/tmux.conf" new-session -d -s b -x 80 -y 25 -c "$work" "exec $(printf %q "$lanzor")"
pid=$(tm display -p -t b '#{pane_pid}')
for ((i = 0; i < 100; i++)); do shows 'Press Any Key' && break; sleep 0.1; done
shows 'Press Any Key' || { echo "the title screen did not appear" >&2; exit 2; }

hz=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }  # utime + stime; comm has no blanks
runns() { if [[ -r "/proc/$pid/schedstat" ]]; then awk '{ print $1 }' "/proc/$pid/schedstat"; else echo 0; fi; }
now() { date +%s.%N; }

missed=0
measure() {  # phase name
    local t0 c0 n0 t1 c1 n1
    t0=$(now); c0=$(ticks); n0=$(runns)
    sleep "$secs"
    t1=$(now); c1=$(ticks); n1=$(runns)
    awk -v name="$1" -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" -v n0="$n0" -v n1="$n1" \
        -v hz="$hz" 'BEGIN {
            wall = t1 - t0; cpu = (c1 - c0) / hz; run = (n1 - n0) / 1e9
            printf "%-6s wall %.2f s  utime+stime %d ticks (%.3f s, %.3f%% of a core)  run time %.6f s (%.4f%% of a core)\n",
                   name, wall, c1 - c0, cpu, 100 * cpu / wall, run, 100 * run / wall
            exit (100 * cpu / wall >= 0.5) }' || missed=1
}

measure title
tm send-keys -t b Space
for ((i = 0; i < 100; i++)); do shows 'Press Any Key' || break; sleep 0.1; done
sleep 0.5
measure menu
tm send-keys -t b q
if ((missed)); then echo "target of 0.5% of a core missed"; exit 1; fi
echo "target of 0.5% of a core met"
