#!/usr/bin/env bash
# Signals sent to the real binary: SIGTERM and SIGHUP on each of its screens
# and while a game (plain and serial) or the shell runs, and every other
# signal that ends a program on the menu and during a game. Each run must end
# by that signal with the terminal's modes as they were, the cursor shown, no
# launch file and no child left behind. SIGKILL cannot be caught: the game
# must still not outlive the launcher. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

make_stand_ins "$work"
: >"$work/E1NEW.WAD"
: >"$work/sounds.wad"

# A stand-in left running by a failed check is ended with the script.
on_fail() { stop_child; }

all_screens="title menu field dialog picker game serial shell"
# signal, then the screens it is sent on
cases=(
    "TERM $all_screens" "HUP $all_screens"
    "USR1 menu game" "USR2 menu game" "ALRM menu game" "PIPE menu game" "XCPU menu game"
    "VTALRM menu game" "PROF menu game" "IO menu game" "RTMIN+3 menu game"
    "ABRT menu game" "SEGV menu game"
)
ended=0
for c in "${cases[@]}"; do
    read -r sig screens <<<"$c"
    number=$(kill -l "$sig")
    for screen in $screens; do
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
        expect_exit $((128 + number))
        alive "$pid" && fail "lanzor still running"
        cursor_visible || fail "cursor hidden"
        launch_files_gone "$work" || fail "launch files left: $(ls "$work")"
        if [[ -n $child ]]; then
            wait_tenths=30 wait_for "the stand-in ($child) to have ended" child_ended
        fi
        ended=$((ended + 1))
    done
done

# SIGKILL during a game: nothing of the launcher's runs, but the game goes.
step="SIGKILL during a game"
run_lanzor 80 25 "$work" SHELL="$stand_in_shell"
reach game
child=$(child_pid doom)
kill -KILL "$pid"
wait_tenths=50 wait_for "the game ($child) to have ended after the launcher was killed" child_ended
echo "signals: $ended runs ended by a signal, all clean; a killed launcher took its game along"
