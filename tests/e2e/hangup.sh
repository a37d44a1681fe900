#!/usr/bin/env bash
# The terminal closed under the real binary (the tmux pane or the whole
# server killed): it must be gone within two seconds without spinning on
# the dead terminal, and leave no launch file behind. Either the pane's
# session leader dies of the hang-up, as a login shell does, or it ignores
# it, so that the launcher learns of the end from the terminal alone.
# $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

make_stand_ins "$work"
: >"$work/E1NEW.WAD"
on_fail() { stop_child; }
ticks_per_second=$(getconf CLK_TCK)

# A run whose session leader, the wrapper, dies of the hang-up (dies) or
# ignores it (ignores). Sets $pid.
start() {  # dies|ignores cols rows [env arguments...]
    local leader=$1 cols=$2 rows=$3
    shift 3
    rm -rf "$run" && mkdir "$run"
    if [[ $leader == dies ]]; then
        open_pane "$cols" "$rows" "$work" bash "$wrapper" --hold "$run" env "$@" "$lanzor"
    else
        # An ignored signal stays ignored across exec; the wrapper then ends
        # with the launcher.
        open_pane "$cols" "$rows" "$work" bash -c 'trap "" HUP; exec bash "$0" "$@"' \
            "$wrapper" "$run" env "$@" "$lanzor"
    fi
    wait_for "lanzor in raw mode" lanzor_raw
}

# Watches $pid after the close: gone within two seconds, and its CPU time
# since the close, as last seen, under a fifth of a second.
last_ticks=0
most_spent=0
gone_quietly() {
    local t
    if t=$(cpu_ticks "$pid" 2>/dev/null) && alive "$pid"; then
        last_ticks=$t
        return 1
    fi
}
expect_gone_quietly() {  # its CPU ticks at the close
    local start_ticks=$1
    last_ticks=$start_ticks
    wait_tenths=20 wait_for "lanzor to end after the close" gone_quietly
    spent=$((last_ticks - start_ticks))
    ((spent * 5 < ticks_per_second)) || fail "lanzor spent $spent ticks of CPU after the close"
    ((spent <= most_spent)) || most_spent=$spent
    launch_files_gone "$work" || fail "launch files left: $(ls "$work")"
}

# leader, screen, how the terminal is closed
cases=(
    "dies menu kill-server"
    "dies serial kill-pane"
    "ignores title kill-server"
    "ignores menu kill-pane"
    "ignores small kill-server"
    "ignores dialog kill-server"
    "ignores picker kill-pane"
    "ignores game kill-server"
    "ignores shell kill-pane"
)
closed=0
for c in "${cases[@]}"; do
    read -r leader screen how <<<"$c"
    step="$how on $screen, the session leader $leader"
    child=
    case $screen in
        small)
            start "$leader" 60 20
            wait_for "the too-small notice" has_text 'Lanzor needs a terminal'
            ;;
        shell)
            # A real interactive shell: it reads the dead terminal's end of
            # input and exits, and the launcher goes on to the same end.
            start "$leader" 80 25 SHELL=/bin/sh 'PS1=inner$ '
            reach menu
            keys d
            wait_for "the shell's prompt" has_text 'inner$'
            child=$(pgrep -P "$pid" -x sh)
            ;;
        *)
            start "$leader" 80 25
            reach "$screen"
            ;;
    esac
    if [[ $screen == game || $screen == serial ]]; then
        child=$(child_pid doom)
        [[ -f $work/lanzor.bat ]] || fail "no lanzor.bat while the game runs"
        [[ $screen == game || -f $work/lanzor2.bat ]] || fail "no lanzor2.bat while the game runs"
    fi

    at_close=$(cpu_ticks "$pid")
    if [[ $how == kill-pane ]]; then tm kill-pane -t t; else tm kill-server; fi
    if [[ $screen == game ]]; then
        # No signal reaches the game: the launcher waits for it, then finds
        # the terminal gone.
        sleep 0.5
        alive "$pid" || fail "lanzor ended before its game"
        release_child
        wait_for "the game to end" child_ended
    fi
    expect_gone_quietly "$at_close"
    if [[ -n $child ]]; then
        wait_tenths=20 wait_for "the child ($child) to have ended" child_ended
    fi
    if [[ $leader == ignores ]]; then
        wait_for "the wrapper's record" test -s "$run/status"
        expect_eq "exit status" "$(<"$run/status")" 1
    fi
    closed=$((closed + 1))
done
echo "hangup: $closed closes, each run gone within 2 s, at most $most_spent CPU ticks (of $ticks_per_second a second) spent after it, no files left"
