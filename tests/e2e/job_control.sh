#!/usr/bin/env bash
# Job control from a real interactive bash: Ctrl-Z on the menu, during a
# game and at the failure pause, then fg; bg and fg; kill %1; or a SIGCONT
# to the launcher alone; during a game also kill -9 %1, and every sequence
# from zsh and dash too (dash's kill sends no SIGCONT: bg follows it). Sent
# on in the background, the launcher stops again and leaves the terminal to
# the shell. After each the shell still answers, its terminal modes are its
# own, and no launcher, game or launch file is left. The cases run side by
# side, each in a session of its own.
# $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

places=(menu game pause)
sequences=(fg bg-fg kill cont)
# place sequence shell, beyond every place and sequence in bash
more=()
for shell in bash zsh dash; do
    [[ $shell == bash ]] || for sequence in "${sequences[@]}"; do more+=("game $sequence $shell"); done
    more+=("game kill9 $shell")
done

stopped() { [[ "$(ps -o stat= -p "$1" 2>/dev/null)" == T* ]]; }
running() { alive "$1" && ! stopped "$1"; }
gone() { ! alive "$1"; }
# A stop counts as a voluntary switch: a count past $switched is a new one.
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
stopped_again() { stopped "$pid" && (($(switches "$pid") > switched)); }
stops_shown() { (($(pane_history | grep -cE 'Stopped|suspended') >= $1)); }  # bash and dash, zsh
typed() { keys -l "$1" && keys Enter; }  # a command line for the shell
answered() { [[ $(wc -l <"$marks/after" 2>/dev/null || echo 0) -ge 2 ]]; }

# Ctrl-Z, then the sequence; the launcher is ended (by kill %1, else by the
# way out of its place once fg has brought it back).
one_case() {  # place sequence shell n
    local place=$1 sequence=$2 shell_name=$3 n=$4 child=
    local dir=$work/$n
    log=$tmp/log$n
    marks=$tmp/marks$n
    pane_target=c$n
    step="$sequence at the $place from $shell_name"
    mkdir -p "$dir" "$log" "$marks"
    if [[ $place == pause ]]; then
        printf '#!/bin/sh\nexit 3\n' >"$dir/doom"
        chmod +x "$dir/doom"
    else
        make_stand_ins "$dir"
    fi
    local -a shell_cmd=(bash --norc --noprofile -i)
    [[ $shell_name != zsh ]] || shell_cmd=(zsh -f -i)
    [[ $shell_name != dash ]] || shell_cmd=(env ENV= dash -i)
    tm new-session -d -s "c$n" -x 80 -y 25 -c "$dir" \
        env PS1='jc$ ' HISTFILE= STAND_IN_LOG="$log" "${shell_cmd[@]}"
    wait_for "the shell's prompt" has_text 'jc$'
    local shell
    shell=$(pane '#{pane_pid}')
    typed "stty -g >$(printf %q "$marks/before")"
    wait_for "the shell's modes" test -s "$marks/before"
    typed "$(printf %q "$lanzor")"
    wait_for "lanzor started" eval 'pid=$(pgrep -s "$shell" -x lanzor)'
    case $place in
        menu) reach menu ;;
        game)
            reach game
            child=$(child_pid doom)
            ;;
        pause)
            reach dialog
            keys y
            wait_for "the failure pause" has_text 'Press Enter to return to Lanzor.'
            ;;
    esac
    keys C-z
    wait_for "lanzor stopped" stopped "$pid"
    wait_for "the shell's prompt after the stop" stops_shown 1
    switched=$(switches "$pid")
    case $sequence in
        bg-fg | cont)
            if [[ $sequence == bg-fg ]]; then typed bg; else typed "kill -CONT $pid"; fi
            wait_for "lanzor stopped again in the background" stopped_again
            [[ -z $child ]] || game_stopped "$child" || fail "the game runs on in the background"
            ;&
        fg)
            typed fg
            wait_for "lanzor going on" running "$pid"
            case $place in
                menu) ;;
                game)
                    wait_for "the game going on" running "$child"
                    touch "$log/go"
                    wait_for "the game to end" gone "$child"
                    ;;
                pause) keys Enter ;;
            esac
            wait_for "the menu back" has_text '(Level Selection)'
            keys q
            ;;
        kill9)
            typed 'kill -9 %1'
            wait_tenths=20 wait_for "lanzor to end at once" gone "$pid"
            ;;
        kill)
            typed 'kill %1'
            [[ $shell_name != dash ]] || typed bg
            # A stopped game is sent on to act on SIGTERM, not left for
            # the SIGKILL at the end of the grace time.
            wait_tenths=20 wait_for "lanzor to end at once" gone "$pid"
            ;;
    esac
    wait_for "lanzor to end" gone "$pid"
    [[ -z $child ]] || wait_for "the game ($child) to end" gone "$child"
    typed "{ echo alive; stty -g; } >$(printf %q "$marks/after")"
    wait_for "the shell to answer" answered
    expect_eq "the shell's answer" "$(head -1 "$marks/after")" alive
    expect_eq "the shell's modes" "$(sed -n 2p "$marks/after")" "$(<"$marks/before")"
    launch_files_gone "$dir" || fail "launch files left: $(ls "$dir")"
}

# One server for all; each case a session of its own, in a subshell.
open_pane 80 25 "$work" sleep 600
cases=()
for place in "${places[@]}"; do
    for sequence in "${sequences[@]}"; do cases+=("$place $sequence bash"); done
done
side_by_side one_case "${cases[@]}" "${more[@]}"
echo "job_control: $n cases (${places[*]} x ${sequences[*]} in bash; the game's in zsh and dash, kill -9 in all three): the shell answered, its modes its own, nothing left"
