#!/usr/bin/env bash
# SIGTERM and SIGHUP sent to the real binary on each of its screens and while
# a game (plain and serial) or the shell runs: each run must end by that
# signal with the terminal's modes as they were, the cursor shown, no
# launch file and no child left behind. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/lib/tmux.sh" "$@"

make_stand_ins "$work"
: >"$work/E1NEW.WAD"
: >"$work/sounds.wad"

# A stand-in left running by a failed check is ended with the script.
on_fail() { stop_child; }

screens=(title menu field dialog picker game serial shell)
declare -A number=([TERM]=15 [HUP]=1)
ended=0
for sig in TERM HUP; do
    for screen in "${screens[@]}"; do
        step="SIG$sig on $screen"
        child=
        run_lanzor 80 25 "$work" SHELL="$stand_in_shell"
        reach "$screen"
        case $screen in
            game | serial)
                child=$(child_pid doom)
                [[ -f $work/lanzor.bat ]] || fail "no lanzor.bat while the game runs"
                [[ $screen == game || -f $work/lanzor2.bat ]] || fail "no lanzor2.bat while the game runs"
                ;;
            shell) child=$(child_pid shell) ;;
        esac
        kill -"$sig" "$pid"
        expect_exit $((128 + number[$sig]))
        alive "$pid" && fail "lanzor still running"
        cursor_visible || fail "cursor hidden"
        launch_files_gone "$work" || fail "launch files left: $(ls "$work")"
        if [[ -n $child ]]; then
            wait_tenths=30 wait_for "the stand-in ($child) to have ended" child_ended
        fi
        ended=$((ended + 1))
    done
done
echo "signals: $ended runs ended by SIGTERM or SIGHUP, all clean"
