#!/usr/bin/env bash
# The wrapper every end-to-end run goes through: tmux 3.3a at times leaves
# an ended pane program unreaped, so its status is only known to a shell of
# our own. It runs
# the command as a job-control shell would, records its own pid, the terminal
# modes before and after, then the status (last, so "status" means all are
# there). A job stopped by Ctrl-Z is brought back with fg once "resume"
# appears. With --hold it then keeps the pane open; else it passes the status on.
# When Ctrl-C's SIGINT ends the job, bash acts as if it had the signal too:
# the trap keeps it going, and the status is taken on a line of its own, as
# the rest of an and-or list would be dropped.
#   bash tmux_wrapper.sh [--hold] DIR command...   (DIR receives the records)
trap : INT
set -m
hold=0
[[ $1 == --hold ]] && { hold=1; shift; }
out=$1
shift
echo $$ >"$out/wrapper"
stty -g >"$out/before"
"$@"
status=$?
while ((status == 128 + 20)); do
    until [[ -e "$out/resume" ]]; do sleep 0.05; done
    rm -f "$out/resume"
    fg >/dev/null
    status=$?
done
stty -g >"$out/after"
echo "$status" >"$out/status"
((hold)) && exec sleep 600
exit "$status"
