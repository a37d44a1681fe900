#!/usr/bin/env bash
# Nothing a game leaves behind reads the user's keys, and the shell escape
# never costs the user's shell. Each case runs Lanzor from a real
# interactive shell in a tmux session of its own, side by side:
# - a game leaves a reader of the terminal: one that holds it through
#   /dev/tty alone, one made non-dumpable with Lanzor run as nobody, a
#   daemon that ignores SIGTERM and holds it (the menu must be back at once);
#   then the menu takes three Downs and a Space, and once Lanzor has quit
#   the shell takes a command line;
# - SIGKILL to Lanzor's job while a setsid descendant of the game waits to
#   read the terminal: the shell gets its modes and its next line;
# - the shell escape: `suspend` in it, then `kill %1` from bash and dash;
#   SIGTERM, SIGHUP or SIGINT to Lanzor while a job of the escape reads the
#   terminal; 300 jobs left by the escape, alive after a later game.
# After each no Lanzor is left, the shell answers, its modes its own.
# $1 is the lanzor binary; FENCE_CASES may name some of the cases alone.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

# A DOOM directory the unprivileged case can use: every case's lives here.
shared=$(mktemp -d)
chmod 755 "$shared"
kids=()
at_exit() {
    local p
    for p in "${kids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    for p in $(cat "$shared"/*/kids 2>/dev/null); do kill -KILL "$p" 2>/dev/null || true; done
    rm -rf "$shared"
}

# The games, by case; each notes $PWD/ran once it has left what it leaves.
# A reader is cat writing to $PWD/stolen whatever it gets.
declare -A games=(
    [devtty]='( exec </dev/tty >/dev/null 2>&1; exec setsid cat >stolen ) & echo $! >>kids; sleep 1; date +%s%N >ran'
    [nondumpable]='setsid ./xcat 0<&2 >stolen 2>/dev/null & echo $! >>kids; sleep 1; date +%s%N >ran'
    [daemon]='setsid sh -c '\''trap "" TERM HUP; exec sleep 100'\'' & echo $! >>kids; sleep 0.3; date +%s%N >ran'
    [sigkill-dash]='setsid sh -c '\''sleep 2; exec cat >stolen'\'' 0<&2 & echo $! >>kids; : >ran; exec sleep 1000'
)

stopped() { [[ "$(ps -o stat= -p "$1" 2>/dev/null)" == T* ]]; }
gone() { ! alive "$1"; }
typed() { keys -l "$1" && keys Enter; }
now_ns() { date +%s%N; }
back_at_menu() { has_text '(Level Selection)'; }
prompt_shown() { screen | grep -q "^$1\\$ *$"; }
# The shell's own answer to a command line typed now: alive, and its modes.
expect_shell() {
    typed "{ echo alive; stty -g; } >$(printf %q "$marks/after")"
    wait_for "the shell to answer" eval '(($(wc -l <"$marks/after" 2>/dev/null || echo 0) >= 2))'
    expect_eq "the shell's answer" "$(head -1 "$marks/after")" alive
    expect_eq "the shell's modes" "$(sed -n 2p "$marks/after")" "$(<"$marks/before")"
}
wait_for_often() { poll_every 0.01 "$@"; }  # what, then a command: wait_for, ten times as often
reader_got_nothing() {
    [[ ! -s $dir/stolen ]] || fail "the leftover read the user's keys: [$(cat -v "$dir/stolen")]"
}

one_case() {  # case n
    local case=$1 n=$2 outer=bash shell_cmd lanzor_cmd inner_shell
    dir=$shared/$n
    marks=$tmp/marks$n
    log=$tmp/log$n
    pane_target=c$n
    step=$case
    mkdir -p "$dir" "$marks" "$log"
    chmod 777 "$dir"
    case $case in
        *-dash) outer=dash ;;
    esac
    if [[ -n ${games[$case]:-} ]]; then
        printf '#!/bin/sh\n%s\n' "${games[$case]}" >"$dir/doom"
        chmod 755 "$dir/doom"
    else
        printf '#!/bin/sh\n: >played\n' >"$dir/doom"
        chmod 755 "$dir/doom"
    fi
    [[ $case != nondumpable ]] || install -m 0111 /bin/cat "$dir/xcat"  # unreadable: non-dumpable once run
    # bash with no rc file, so that the prompt is the one given.
    inner_shell=$dir/bash
    printf '#!/bin/sh\nexec /bin/bash --norc --noprofile "$@"\n' >"$inner_shell"
    chmod 755 "$inner_shell"
    if [[ $outer == dash ]]; then shell_cmd=(env PS1='out$ ' ENV= dash -i)
    else shell_cmd=(env PS1='out$ ' HISTFILE= bash --norc --noprofile -i); fi
    tm new-session -d -s "c$n" -x 80 -y 25 -c "$dir" "${shell_cmd[@]}"
    wait_for "the shell's prompt" prompt_shown out
    typed "stty -g >$(printf %q "$marks/before")"
    wait_for "the shell's modes" test -s "$marks/before"
    lanzor_cmd="env PS1='in\$ ' SHELL=$(printf %q "$inner_shell") HISTFILE= $(printf %q "$lanzor")"
    [[ $case != nondumpable ]] || lanzor_cmd="setpriv --reuid=65534 --regid=65534 --clear-groups $lanzor_cmd"
    typed "$lanzor_cmd"
    wait_for "the title" has_text 'Press Any Key'
    pid=$(pgrep -s "$(pane '#{pane_pid}')" -x lanzor)
    keys x
    wait_for "the main menu" back_at_menu
    wait_for "the cursor on Knee Deep In The Dead" cursor_at 6 4
    case $case in
        devtty | nondumpable | daemon)
            keys Enter
            wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
            keys y
            # Looked for every 10 ms, for the figure.
            wait_tenths=1000 wait_for_often "the game to have run" test -s "$dir/ran"
            wait_tenths=1000 wait_for_often "the menu back" back_at_menu
            if [[ $case == daemon ]]; then
                local back=$(now_ns) ended
                ended=$(<"$dir/ran")
                echo "$(((back - ended) / 1000000))" >"$marks/ms"
                # Well inside the 3 s grace a hunt for leftovers would take;
                # on a loaded machine the polling alone has taken 1.5 s.
                ((back - ended < 2500000000)) || fail "the menu came back $(((back - ended) / 1000000)) ms after the game's end"
            fi
            keys Down Down Down Space
            wait_for "Normal Monsters selected by the menu" cells_are 14 6 "√" 10 7
            lacks_text '^[' || fail "keys echoed onto the menu"
            keys q
            wait_for "lanzor to end" gone "$pid"
            wait_for "the shell's prompt" prompt_shown out
            typed "echo typed >$(printf %q "$marks/line")"
            wait_for "the shell to take the line" test -s "$marks/line"
            reader_got_nothing
            ;;
        sigkill-dash)
            keys Enter
            wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
            keys y
            wait_for "the game to have run" test -e "$dir/ran"
            local waiter
            waiter=$(<"$dir/kids")
            kill -KILL -- -"$(ps -o pgid= -p "$pid" | tr -d ' ')"
            wait_for "lanzor killed" gone "$pid"
            # dash reads its lines in the modes it finds: the guard has put
            # them back (its prompt may have come a moment before, in raw
            # mode, where its line did not start at the left).
            wait_for "the shell's modes back" eval '[[ "$(tty_modes)" == "$(<"$marks/before")" ]]'
            wait_for "the shell's prompt" has_text 'out$'
            # Once it would read (cat), or has gone.
            wait_for "the leftover at its read" eval '! alive "$waiter" || [[ "$(cat /proc/$waiter/comm 2>/dev/null)" == cat ]]'
            sleep 0.2
            typed "echo typed >$(printf %q "$marks/line")"
            wait_for "the shell to take the line" test -s "$marks/line"
            reader_got_nothing
            ;;
        suspend-kill-bash | suspend-kill-dash)
            keys d
            wait_for "the inner shell's prompt" prompt_shown in
            local inner
            inner=$(pgrep -P "$pid" -x bash)
            typed suspend
            wait_for "lanzor stopped" stopped "$pid"
            wait_for "the outer shell's prompt" prompt_shown out
            typed 'kill %1'
            # dash sends no SIGCONT with it: the job acts on it once sent on.
            [[ $outer == bash ]] || typed 'bg'
            wait_for "lanzor to end" gone "$pid"
            wait_for "the inner shell ($inner) to end" gone "$inner"
            ;;
        sig*-job)
            keys d
            wait_for "the inner shell's prompt" prompt_shown in
            typed "cat >$(printf %q "$marks/cat")"
            local cat
            wait_for "the job reading" eval 'cat=$(pgrep -s "$(pane "#{pane_pid}")" -x cat)'
            local sig=${case%-job}
            kill -"${sig#sig}" "$pid"
            wait_for "lanzor to end" gone "$pid"
            wait_for "the job ($cat) to end" gone "$cat"
            wait_for "the outer shell's prompt" prompt_shown out
            ;;
        jobs300)
            keys d
            wait_for "the inner shell's prompt" prompt_shown in
            typed "for i in \$(seq 300); do sleep 1000 & done; jobs -p >$(printf %q "$dir/kids"); exit"
            wait_for "the menu back after the shell" back_at_menu
            (($(wc -l <"$dir/kids") == 300)) || fail "$(wc -l <"$dir/kids") jobs started"
            keys Enter
            wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
            keys y
            wait_for "the game to have run" test -e "$dir/played"
            wait_for "the menu back after the game" back_at_menu
            local p dead=0
            for p in $(<"$dir/kids"); do alive "$p" || dead=$((dead + 1)); done
            ((dead == 0)) || fail "$dead of the escape's 300 jobs ended with a later game"
            keys q
            wait_for "lanzor to end" gone "$pid"
            ;;
        *) fail "no case $case" ;;
    esac
    expect_shell
}

cases=(${FENCE_CASES:-devtty nondumpable daemon sigkill-dash suspend-kill-bash suspend-kill-dash sigterm-job sighup-job sigint-job jobs300})
open_pane 80 25 "$work" sleep 600
side_by_side one_case "${cases[@]}"
echo "fence: ${#cases[@]} cases (${cases[*]}); no leftover read a key, the shell kept; the menu back $(cat "$tmp"/marks*/ms) ms after a game that left a daemon"
