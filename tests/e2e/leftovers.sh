#!/usr/bin/env bash
# What a game leaves running when it ends: the game ran on a terminal of its
# own, which Lanzor closes when the command ends. A process left in the
# game's group is hung up with it; one put in a session of its own that
# kept that terminal open runs on, but holds nothing of the user's
# terminal; one that holds nothing of a terminal is the user's and runs on,
# as does what the shell escape leaves (a later game's end takes none of it
# along); the launcher, their subreaper, reaps them when they end. A SIGKILL
# to the launcher's whole job still ends the game and removes the launch
# files. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

dir=$work/doom
mkdir "$dir"
: >"$dir/E1NEW.WAD"
# Each records its pid in $log/left.pid once it stands where it is left,
# and is waited for: a group left a moment early would be ended with it.
note='echo $$ >"$STAND_IN_LOG/left.tmp" && mv "$STAND_IN_LOG/left.tmp" "$STAND_IN_LOG/left.pid"; exec sleep 1000'
declare -A leaves=(
    [group]="sh -c '$note' &"
    [session]="setsid sh -c '$note' &"
    [detached]="setsid sh -c '$note' </dev/null >/dev/null 2>&1 &"
)
left=
at_exit() { [[ -z $left ]] || kill -KILL "$left" 2>/dev/null || true; }
reaped() { [[ ! -e /proc/$1 ]]; }  # gone, not a zombie: someone waited for it
# Whether any descriptor of the process is the pane's terminal.
holds_user_terminal() {
    local tty fd
    tty=$(pane '#{pane_tty}')
    for fd in /proc/"$1"/fd/*; do [[ $(readlink "$fd") != "$tty" ]] || return 0; done
    return 1
}

# what is left, by what (a doom's game or the shell escape), and whether it
# must be gone once the menu is back, or runs on (kept), holding nothing of
# the user's terminal if the game left it (fenced)
cases=(
    "group game ended"
    "session game fenced"
    "detached game kept"
    "group shell kept"
)
for c in "${cases[@]}"; do
    read -r what by outcome <<<"$c"
    step="$what left by the $by"
    printf '#!/bin/sh\n%s\nuntil [ -s "$STAND_IN_LOG/left.pid" ]; do sleep 0.01; done\n' "${leaves[$what]}" >"$work/leaves"
    chmod +x "$work/leaves"
    cp "$work/leaves" "$dir/doom"
    run_lanzor 80 25 "$dir" SHELL="$work/leaves"
    if [[ $by == game ]]; then reach dialog && keys y; else reach menu && keys d; fi
    wait_for "the $by to have run" test -s "$log/left.pid"
    left=$(<"$log/left.pid")
    wait_for "the menu back" has_text '(Level Selection)'
    if [[ $outcome == ended ]]; then
        wait_tenths=5 wait_for "what the game left ($left) to end" eval '! alive "$left"'
    else
        alive "$left" || fail "what the user's ($left) was ended"
        [[ $outcome != fenced ]] || ! holds_user_terminal "$left" || fail "what the game left ($left) holds the user's terminal"
        if [[ $by == shell ]]; then
            # Nor does a game that ends later take it along.
            printf '#!/bin/sh\n: > played\n' >"$dir/doom"
            keys Enter
            wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
            keys y
            wait_for "the game to have run" test -e "$dir/played"
            rm "$dir/played"
            wait_for "the menu back after the game" has_text '(Level Selection)'
            alive "$left" || fail "what the shell left ($left) was ended with a later game"
        fi
        kill "$left"
        wait_for "it ($left) to be reaped" reaped "$left"
    fi
    left=
    launch_files_gone "$dir" || fail "launch files left: $(ls "$dir")"
    keys q
    expect_exit 0
done

# A SIGKILL to the launcher's whole job: the guard, in a session of its own,
# ends the game that a doom of the user's own started, and removes the files.
step="SIGKILL to the launcher's process group"
printf '#!/bin/sh\nsleep 1000 &\necho $! > "$STAND_IN_LOG/left.pid"\nwait\n' >"$dir/doom"
run_lanzor 80 25 "$dir"
reach dialog
keys y
wait_for "the game running" test -s "$log/left.pid"
left=$(<"$log/left.pid")
kill -KILL -- -"$(ps -o pgid= -p "$pid" | tr -d ' ')"
wait_for "the launcher killed" ended
expect_eq "exit status" "$(<"$run/status")" 137
wait_tenths=50 wait_for "the game ($left) to end" eval '! alive "$left"'
launch_files_gone "$dir" || fail "launch files left: $(ls "$dir")"
left=
echo "leftovers: ${#cases[@]} cases and a SIGKILL to the whole job, as they should be"
