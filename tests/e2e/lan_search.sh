#!/usr/bin/env bash
# All Ready Connected with no LANZOR_HOST: the engine's search of the local
# network, on a broadcast link of the test's own. The script's network
# namespace and one beside it are joined by a veth pair, each side with an
# address and a default route of its own, so a broadcast reaches the other
# side and nothing else. A Lanzor on each side, in tmux sessions of one
# server: one waits for the call, the other is already connected, and the
# engines' lines show that the search found the host and both started its
# game: Chocolate Doom with Chocolate Doom, Crispy Doom with Crispy Doom.
# Before that, where a broadcast has no route (loopback alone, then the veth
# with no default route), the joining side's sersetup says, in one line, to
# name the host. $1 is the lanzor binary.
set -euo pipefail
if [[ ${1:-} != --inside ]]; then
    # What it needs is installed first: the namespace reaches no registry.
    . "$(dirname "$0")/../../tools/setup.sh"
    command -v ip >/dev/null || need_packages iproute2
    command -v tmux >/dev/null || need_packages tmux
    [[ -x /usr/games/chocolate-doom && -x /usr/games/crispy-doom && -f /usr/share/games/doom/freedoom1.wad ]] ||
        need_packages chocolate-doom crispy-doom freedoom
fi
. "$(dirname "$0")/../support/namespace.sh" n "$@"; shift
loopback_alone
. "$(dirname "$0")/../support/tmux.sh" "$@"
pieces=$(cd "$(dirname "$lanzor")/../lib/lanzor" && pwd)

path=/usr/local/bin:/usr/bin:/bin:/usr/games
[[ $(PATH=$path command -v doom) == /usr/games/doom ]] || fail "a doom other than Debian's is on $path"
headless=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy PATH="$path")
engine_lines() { pane_history | grep -E '^(sersetup|D_InitNetGame|NET_CL|startskill|player |Lanzor)' || true; }
on_fail() {
    local s
    for s in t u; do
        echo "--- $s"
        in_pane "$s" engine_lines
    done
}

# The other side: a network namespace held by a process of the script's.
holder=
at_exit() { [[ -z $holder ]] || kill "$holder" 2>/dev/null || true; }
unshare -n sleep 600 &
holder=$!
other() { nsenter --net="/proc/$holder/ns/net" "$@"; }
wait_for "the other namespace" eval '[[ $(readlink "/proc/$holder/ns/net") != "$(readlink /proc/self/ns/net)" ]]'

# The joining side's sersetup as the serial batch file runs it, with the
# platform's own doom first on the search path; its output and status.
join_alone() {  # [command prefix...]
    local d=$work/alone
    mkdir -p "$d/home"
    printf '  ' >"$d/lanzor.bat"
    status=0
    out=$(cd "$d" && "$@" env HOME="$d/home" LANZOR_ENGINE=chocolate-doom "${headless[@]/#PATH=/PATH=$pieces:}" \
        "$pieces/sersetup" -com1 @lanzor.bat 2>&1) || status=$?
}
no_route="sersetup: searching the local network for the other player's game (LANZOR_HOST names its host)
sersetup: the local network cannot be searched from here (a broadcast has no route): name the other player's host with LANZOR_HOST|1"
step="loopback alone"
join_alone
expect_eq "the search" "$out|$status" "$no_route"

ip link add lza type veth peer name lzb netns "$holder"
ip addr add 10.23.0.1/24 dev lza
ip link set lza up
other ip link set lo up
other ip addr add 10.23.0.2/24 dev lzb
other ip link set lzb up
step="a veth with no default route"
join_alone other
expect_eq "the search" "$out|$status" "$no_route"
ip route add default dev lza
other ip route add default dev lzb

# One game: the host's Lanzor waits for the call here, the other is already
# connected on the other side, and finds it.
play() {  # engine
    local engine=$1 host join run2 pid2 started side processor monitor s d k
    step="$engine with $engine"
    host=$work/$engine/host
    join=$work/$engine/join
    mkdir -p "$host/doom" "$host/home" "$join/doom" "$join/home"
    pin_engines "$engine"

    run_lanzor 80 25 "$host/doom" HOME="$host/home" LANZOR_ENGINE="$engine" "${headless[@]}"
    reach menu
    keys Right
    for ((k = 0; k < 6; k++)); do keys Down; done
    wait_for "the cursor on Wait For Call" cursor_at 44 17
    keys Space
    wait_for "Wait For Call selected" cells_are 17 44 "√" 10 7
    keys Enter
    wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    keys y
    wait_for "sersetup waiting" history_has "sersetup: waiting for the other player on UDP port 2342"
    wait_for "the host's UDP port" eval '[[ -n $(ss -Hlun "sport = :2342") ]]'

    run2=$tmp/run2-$engine
    mkdir "$run2"
    tm new-session -d -s u -x 80 -y 25 -c "$join/doom" nsenter --net="/proc/$holder/ns/net" \
        bash "$wrapper" --hold "$run2" env -u LANZOR_HOST HOME="$join/home" LANZOR_ENGINE="$engine" "${headless[@]}" "$lanzor"
    join_all_ready "$run2"

    # A search takes about 6 s.
    local wait_tenths=300
    in_pane u wait_for "the search's find" history_has "sersetup: found the other player's game at 10.23.0.1"
    in_pane u wait_for "the joining engine connected" history_has "D_InitNetGame: Connected to 10.23.0.1"
    started="startskill 2  deathmatch: 0  startmap: 1  startepisode: 1"
    both_in_game "$started"
    for s in t u; do
        echo "--- $([[ $s == t ]] && echo "host" || echo "join") ($engine)"
        in_pane "$s" engine_lines
    done

    end_two_serial_games "$engine with $engine" "$pid" "$pid2" "$run2" "$host/doom" "$join/doom"
}

play chocolate-doom
play crispy-doom
echo "lan_search e2e: ok"
