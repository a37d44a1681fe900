#!/usr/bin/env bash
# Modem Play for two players on one network: two Lanzors, each in a tmux
# session of its own with its own DOOM directory and HOME, run a real engine
# (headless, pinned by LANZOR_ENGINE) through the platform's own sersetup
# and doom. One waits for the call with deathmatch (or Deathmatch v2.0),
# Ultra Violent and Shores Of Hell; the other is already connected, its host
# named as 127.0.0.1. The engines' own lines show that they met and started
# the host's game: Chocolate Doom and Crispy Doom each with itself, and each
# hosting the other, where the joining engine warns that they differ.
# Everything runs in a network namespace of its own with only loopback up,
# so nothing can leave the machine whatever the engine tries. $1 is the
# lanzor binary.
set -euo pipefail
if [[ ${1:-} != --inside ]]; then
    # What it needs is installed first: the namespace reaches no registry.
    . "$(dirname "$0")/../../tools/setup.sh"
    command -v ip >/dev/null && command -v ss >/dev/null || need_packages iproute2
    command -v tmux >/dev/null || need_packages tmux
    [[ -x /usr/games/chocolate-doom && -x /usr/games/crispy-doom && -f /usr/share/games/doom/freedoom1.wad ]] ||
        need_packages chocolate-doom crispy-doom freedoom
fi
. "$(dirname "$0")/../support/namespace.sh" n "$@"; shift
loopback_alone
. "$(dirname "$0")/../support/tmux.sh" "$@"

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
udp_bound() { [[ -n $(ss -Hlun 'sport = :2342') ]]; }
desync="It is possible that this mismatch may cause the game to desync."

# One game: the host's engine, the joining side's, and the host's
# deathmatch (1 Deathmatch, 2 Deathmatch v2.0).
play() {  # host-engine join-engine deathmatch
    local host_engine=$1 join_engine=$2 dm=$3 host join run2 pid2 started side processor s d
    step="$host_engine host, $join_engine joins"
    host=$work/$host_engine-$join_engine/host
    join=$work/$host_engine-$join_engine/join
    mkdir -p "$host/doom" "$host/home" "$join/doom" "$join/home"
    pin_engines "$host_engine" "$join_engine"

    # The Lanzor that waits for the call: Shores Of Hell, Ultra Violent,
    # Wait For Call, Deathmatch or Deathmatch v2.0.
    run_lanzor 80 25 "$host/doom" HOME="$host/home" LANZOR_ENGINE="$host_engine" "${headless[@]}"
    reach menu
    keys Down Space Right Down Down Space Down Down Down Space Down Down Down Down
    ((dm == 1)) || keys Down
    keys Space
    wait_for "the cursor on the deathmatch" cursor_at 44 $((20 + dm))
    for xy in 6,5 44,7 44,17 44,$((20 + dm)); do
        cells_are "${xy#*,}" "${xy%,*}" "√" 10 7 || fail "($xy) is not selected: $why"
    done
    keys Enter
    wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    keys y
    wait_for "sersetup waiting" history_has "sersetup: waiting for the other player on UDP port 2342"
    # Only a bound port lets the other side's first request be answered; an
    # unanswered one would send the engine to an Internet master server.
    wait_for "the host's UDP port" udp_bound

    # The Lanzor that is already connected, to the host at 127.0.0.1.
    run2=$tmp/run2-$host_engine-$join_engine
    mkdir "$run2"
    tm new-session -d -s u -x 80 -y 25 -c "$join/doom" bash "$wrapper" --hold "$run2" \
        env HOME="$join/home" LANZOR_HOST=127.0.0.1 LANZOR_ENGINE="$join_engine" "${headless[@]}" "$lanzor"
    join_all_ready "$run2"

    local wait_tenths=200
    in_pane u wait_for "the joining engine connected" history_has "D_InitNetGame: Connected to 127.0.0.1"
    started="startskill 3  deathmatch: $dm  startmap: 1  startepisode: 2"
    both_in_game "$started"
    in_pane u history_has "sersetup: joining the game at 127.0.0.1" || fail "the joining side's line"
    # Two engines warn the joining side that they differ; one engine does not.
    if [[ $host_engine == "$join_engine" ]]; then
        ! in_pane u pane_history | grep -qF "$desync" || fail "a warning between engines that are one"
    else
        in_pane u pane_history | grep -qF "$desync" || fail "no warning that the two engines differ"
    fi
    # What the two sides said, for the log.
    for s in t u; do
        echo "--- $([[ $s == t ]] && echo "host ($host_engine)" || echo "join ($join_engine)")"
        in_pane "$s" engine_lines
    done

    end_two_serial_games "$host_engine host, $join_engine joins" "$pid" "$pid2" "$run2" "$host/doom" "$join/doom"
}

# Chocolate Doom and Crispy Doom each with itself, and each hosting the
# other.
play chocolate-doom chocolate-doom 1
play crispy-doom crispy-doom 2
play chocolate-doom crispy-doom 1
play crispy-doom chocolate-doom 2
echo "modem_play e2e: ok"
