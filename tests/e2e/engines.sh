#!/usr/bin/env bash
# Lanzor's own doom in every engine it knows, real and headless: one table of
# the response files the menu's choices write, each run in Chocolate Doom,
# Crispy Doom, dsda-doom, woof and Doomsday (LANZOR_ENGINE), all at once,
# each launch in a DOOM directory and HOME of its own. What arrived is read
# back in each engine's way: Chocolate Doom, woof and dsda-doom record a
# demo, whose header holds skill, episode, map, deathmatch, respawn and no
# monsters; Crispy Doom prints its level's setup line; the three
# Chocolate-like ones print their turbo scale and Development Mode, and name
# the slot file a saved game is loaded from; dsda's command line shows what
# it was given. Doomsday draws with OpenGL on an Xvfb of the script's own,
# in software, and logs the game it begins, its rules, its turbo speed, the
# PWADs it loads and the saved game it looks for.
# Then which engine plays (a link followed, an unknown one run as Chocolate
# Doom), dsda's status after a signal and after a crash of its own, and
# Ctrl-C in a dsda-doom and a woof game run by Lanzor under a command
# processor that execs; Doomsday kept off the network. Everything runs in a
# network namespace of its own with only loopback up. $1 is the lanzor
# binary; the pieces are the ones built beside it.
set -euo pipefail
kinds=(chocolate-doom crispy-doom dsda-doom woof doomsday)
if [[ ${1:-} != --inside ]]; then
    # What it needs is installed first: the namespace reaches no registry.
    . "$(dirname "$0")/../../tools/setup.sh"
    for e in "${kinds[@]}"; do
        [[ -x /usr/games/$e ]] || need_packages chocolate-doom crispy-doom dsda-doom woof-doom doomsday
    done
    [[ -f /usr/share/games/doom/freedoom1.wad ]] || need_packages freedoom
    command -v Xvfb >/dev/null && command -v strace >/dev/null || need_packages xvfb libgl1-mesa-dri strace
    command -v ip >/dev/null || need_packages iproute2
fi
. "$(dirname "$0")/../support/namespace.sh" n "$@"; shift
loopback_alone
[[ $# -ge 1 && -x $1 ]] || { echo "FAIL: no program at ${1:-}" >&2; exit 1; }
pieces=$(cd "$(dirname "$1")/../lib/lanzor" && pwd)
doom=$pieces/doom
. "$(dirname "$0")/../support/tmux.sh" "$@"
freedoom=/usr/share/games/doom/freedoom1.wad

# Doomsday's display: an X server of the script's own, at a free number.
xvfb=
at_exit() {
    [[ ! -s $work/offline/pgid ]] || kill -KILL -- "-$(<"$work/offline/pgid")" 2>/dev/null || true
    [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
}
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for "Xvfb's display" test -s "$work/display"
display=:$(<"$work/display")

long="Eviternity_$(printf 'x%.0s' {1..240}).wad"  # 255 bytes
# Case name | what lanzor.bat holds | what the game must get: skill, episode,
# map, dm (1 deathmatch, 2 altdeath), respawn, nomonsters, turbo, dev
# (Development Mode), noblit, load (a saved game's slot), file.
cases=(
    "nothing| |"
    "episode|  -episode 3|episode=3"
    "skill|  -skill 5|skill=5"
    "warp|  -devparm -warp 2 7|episode=2 map=7 dev=1"
    "turbo|  -turbo 150|turbo=150"
    "turbo below ten|  -turbo 005|turbo=005"
    "turbo above 400|  -turbo 999|turbo=999"
    "turbo above 255, with Development Mode|  -devparm -turbo 300|turbo=300 dev=1"
    "no monsters|  -nomonsters|nomonsters=1"
    "respawn|  -respawn|respawn=1"
    "development mode|  -devparm|dev=1"
    "no blit|  -noblit -nodraw|noblit=1"
    "deathmatch|  -deathmatch|dm=1"
    "deathmatch v2.0|  -altdeath|dm=2"
    "a PWAD with a long name|  -file $long|file=1"
    "load saved game|  -loadgame 3|load=3"
    "everything|  -episode 2 -skill 4 -nomonsters -respawn -devparm -noblit -nodraw -warp 2 3 -turbo 150 -loadgame 3 -altdeath -file $long|skill=4 episode=2 map=3 dm=2 respawn=1 nomonsters=1 turbo=150 dev=1 noblit=1 load=3 file=1"
)

failures=$work/failures
: >"$failures"
# A failed check of one launch: noted, the others still run.
miss() { echo "FAIL [$e2e_name: $engine, $name]: $*" >>"$failures"; }

# The engine's own headless switches and how its game ends: Chocolate Doom
# ends by itself once its demo is full (-maxdemo 0, "Demo demo.lmp
# recorded", status 255), the others once they have set up the level and
# been sent SIGTERM. -record starts the game at once, in every engine;
# Doomsday has none, so a launch that begins no game of its own gets
# -episode 1, which begins E1M1 as -record does, and its log is verbose,
# for the game's rules.
headless() {  # engine dir
    case $1 in
        doomsday)
            echo "-verbose -wnd -wh 320 240"
            grep -qE -- '-(episode|warp|skill|loadgame) ' "$2/lanzor.bat" || echo "-episode 1"
            ;;
        chocolate-doom) echo "-nosound -nogui -nodraw -record demo -maxdemo 0" ;;
        crispy-doom) echo "-nosound -nogui -nodraw -record demo" ;;
        woof) echo "-nosound -nogui -nodraw -complevel vanilla -record demo" ;;
        dsda-doom) echo "-nosound -nodraw -complevel 2 -record demo" ;;
    esac
}
started_line() {  # engine dir: the line that says the game has begun
    case $1 in
        dsda-doom) echo "Using data file directory" ;;
        doomsday)
            if grep -qF -- -loadgame "$2/lanzor.bat"; then echo "DoomSav"; else echo "Game rules:"; fi
            ;;
        *) echo "P_SetupLevel" ;;
    esac
}

# One launch: the piece in $d with lanzor.bat, in a process group of its own
# ($d/pgid); its status in $d/status, its output in $d/out, the engine's
# command line in $d/cmdline.
launch_once() {  # engine dir [extra switches...]
    local engine=$1 d=$2 i pgid='' game
    shift 2
    rm -f "$d/pgid" "$d/cmdline" "$d/out"
    mkdir -p "$d/home"
    # shellcheck disable=SC2046 # the switches are words
    (cd "$d" && exec setsid sh -c 'echo $$ >pgid; exec "$@"' sh env HOME="$d/home" \
        LANZOR_ENGINE="$engine" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy DISPLAY="$display" LP_NUM_THREADS=1 \
        stdbuf -oL "$doom" @lanzor.bat $(headless "$engine" "$d") "$@" >"$d/out" 2>&1) &
    local job=$!
    for ((i = 0; i < 200; i++)); do
        [[ -s $d/pgid ]] && pgid=$(<"$d/pgid") &&
            game=$(pgrep -g "$pgid" -x "${engine:0:15}") && [[ -n $game ]] &&
            tr '\0' ' ' 2>/dev/null <"/proc/$game/cmdline" >"$d/cmdline" && break
        kill -0 "$job" 2>/dev/null || break
        sleep 0.05
    done
    for ((i = 0; i < 600; i++)); do
        kill -0 "$job" 2>/dev/null || break
        if [[ -n $pgid && $engine != chocolate-doom ]] && grep -qF "$(started_line "$engine" "$d")" "$d/out"; then
            kill -TERM -- "-$pgid" 2>/dev/null || true
        fi
        sleep 0.05
    done
    [[ -z $pgid ]] || kill -KILL -- "-$pgid" 2>/dev/null || true
    local status=0
    wait "$job" || status=$?
    echo "$status" >"$d/status"
}
# Doomsday at times stalls in its start under load, its busy mode done and
# the game never loaded: such a launch, killed at the end of its wait, is
# noted and run once more.
launch() {  # engine dir [extra switches...]
    launch_once "$@"
    if [[ $1 == doomsday && $(<"$2/status") == 137 ]] && ! grep -qF 'Loading game "' "$2/out"; then
        echo "$2" >>"$work/stalls"
        launch_once "$@"
    fi
}

# The demo header: version, skill (0-4), episode, map, deathmatch, respawn,
# fast, no monsters; the engines store a switch's place on the command
# line for "on", so only zero or not counts.
header_byte() { od -An -tu1 -j "$1" -N1 "$2" | tr -d ' '; }
says() { grep -qxF -- "$1" "$d/out"; }
says_part() { grep -qF -- "$1" "$d/out"; }

check() {  # engine dir facts
    local engine=$1 d=$2 skill='' episode=1 map=1 dm=0 respawn=0 nomonsters=0 turbo='' dev=0 noblit=0 load='' file=0
    local fact
    for fact in $3; do local "$fact"; done
    local status
    status=$(<"$d/status")
    local want_turbo=$turbo given_turbo=$turbo
    if [[ -n $turbo ]]; then
        turbo=$((10#$turbo))
        want_turbo=$((turbo < 10 ? 10 : turbo > 400 ? 400 : turbo))
    fi
    # Crispy Doom merges a PWAD that only adds lumps.
    if ((file)) && [[ $engine != doomsday ]]; then says " adding $long" || says " merging $long !" || miss "the PWAD was not added"; fi
    case $engine in
        chocolate-doom | crispy-doom | woof)
            grep -qxE "startskill ${skill:+$((skill - 1))}[0-4]?  deathmatch: $dm  startmap: $map  startepisode: $episode" "$d/out" ||
                miss "no start line for skill ${skill:-any}, deathmatch $dm, map $map, episode $episode"
            if [[ -n $turbo ]]; then
                says "turbo scale: $want_turbo%" || miss "no turbo scale $want_turbo%"
            else
                ! says_part "turbo scale:" || miss "a turbo scale"
            fi
            if ((dev)); then says "Development mode ON." || miss "no Development Mode"; else
                ! says "Development mode ON." || miss "Development Mode"; fi
            ;;
    esac
    if [[ -n $load ]]; then
        case $engine in
            chocolate-doom | crispy-doom)
                says "Could not load savegame $d/home/.local/share/$engine/savegames/freedoom1.wad/doomsav$load.dsg" ||
                    miss "no saved game from slot $load"
                ;;
            woof)
                says "Couldn't read file $d/home/.local/share/woof//woofsav$load.dsg: No such file or directory" ||
                    miss "no saved game from slot $load"
                ;;
        esac
    fi
    case $engine in
        crispy-doom)
            local names=(Baby Easy Normal Hard Nightmare) want
            want="P_SetupLevel: E${episode}M$map (freedoom1.wad) ${names[${skill:-3} - 1]}"
            ((respawn)) && want+=" -respawn"
            ((nomonsters)) && want+=" -nomonsters"
            [[ -n $load ]] || grep -qE "^$(sed 's/[][().*]/\\&/g' <<<"$want") [0-9]" "$d/out" ||
                miss "no level setup line: $want"
            ;;
        chocolate-doom | woof | dsda-doom)
            if [[ -z $load || $engine == dsda-doom ]]; then
                [[ -s $d/demo.lmp ]] || { miss "no demo recorded"; return; }
                local got
                got=$(header_byte 1 "$d/demo.lmp")
                [[ -n $skill ]] || got=
                got+=" $(header_byte 2 "$d/demo.lmp") $(header_byte 3 "$d/demo.lmp")"
                got+=" $(header_byte 4 "$d/demo.lmp") $(($(header_byte 5 "$d/demo.lmp") > 0)) $(($(header_byte 7 "$d/demo.lmp") > 0))"
                expect_row "demo header (skill episode map deathmatch respawn nomonsters)" "$got" \
                    "${skill:+$((skill - 1))} $episode $map $dm $respawn $nomonsters"
            fi
            ;;
    esac
    if [[ $engine == dsda-doom ]]; then
        local gone=()
        ((dev)) && gone+=(-devparm)
        ((noblit)) && gone+=(-noblit)
        [[ -n $load ]] && gone+=(-loadgame)
        local moved=
        if [[ -n $turbo ]] && ((turbo < 10 || turbo > 255)); then
            moved="-turbo takes 10 to 255: $given_turbo is $((turbo < 10 ? 10 : 255))"
        fi
        local gone_line="has no $(printf '%s, ' "${gone[@]}" | sed 's/, $//'): left out"
        if ((${#gone[@]})) && [[ -n $moved ]]; then
            says "doom: dsda-doom $gone_line; its $moved" || miss "no line saying ${gone[*]} were left out and turbo moved"
        elif ((${#gone[@]})); then
            says "doom: dsda-doom $gone_line" || miss "no line saying ${gone[*]} were left out"
        elif [[ -n $moved ]]; then
            says "doom: dsda-doom's $moved" || miss "no line saying turbo was moved"
        else
            ! says_part "doom: dsda-doom" || miss "a line of what was left out"
        fi
        local cmdline
        cmdline=$(<"$d/cmdline")
        [[ " $cmdline" != *" -devparm "* && " $cmdline" != *" -noblit "* && " $cmdline" != *" -loadgame "* ]] ||
            miss "dsda-doom was given: $cmdline"
        if [[ -n $turbo ]]; then
            want_turbo=$((turbo < 10 ? 10 : turbo > 255 ? 255 : turbo))
            [[ " $cmdline" == *" -turbo $want_turbo "* ]] || miss "dsda-doom's turbo is not $want_turbo: $cmdline"
        fi
        # Ended by the test's SIGTERM to its group: as the signal, not "crashed".
        [[ $status == 143 ]] || miss "the piece ended with $status after SIGTERM, not 143"
    fi
    if [[ $engine == doomsday ]]; then
        local cmdline gone=() log
        cmdline=$(<"$d/cmdline")
        # Its log wraps long lines, indented: joined again.
        log=$(sed -z 's/\n *//g' "$d/out")
        [[ " $cmdline" == *" -game doom1-freedoom -iwad /usr/share/games/doom -nodiscovery "* ]] ||
            miss "Doomsday was not given Freedoom Phase 1's game, its folder and -nodiscovery: $cmdline"
        says_part 'Loading game "Freedoom: Phase 1"...' ||
            miss "Freedoom Phase 1 was not loaded (status $status): $(tail -3 "$d/out" | tr '\n' '|')"
        if [[ -n $load ]]; then
            says_part "\"/home/savegames/doom1-freedoom/DoomSav$load.save\" was" || miss "no saved game from slot $load"
        else
            grep -qE "Auto-starting episode '$episode', map \"Maps:E${episode}M$map\", skill ${skill:+$((skill - 1))}[0-4]?\$" \
                "$d/out" || miss "no game begun at E${episode}M$map, skill ${skill:-any}"
            local rules
            rules=$(sed -n '/^ *Game rules:/,/^ *Packages:/p' "$d/out" | tr -d ' ' | tr '\n' ' ')
            local yes=(False True)
            local want="-deathmatch:0 -fast:False -noMonsters:${yes[nomonsters]}"
            # Nightmare respawns its monsters, whatever -respawn says.
            [[ $skill == 5 ]] || want+=" -respawnMonsters:${yes[respawn]}"
            [[ -z $skill ]] || want+=" -skill:$((skill - 1))"
            local rule
            for rule in $want; do
                [[ " $rules" == *" $rule "* ]] || miss "the game's rules lack $rule: $rules"
            done
        fi
        if [[ -n $turbo ]]; then
            says_part "Turbo speed: $want_turbo%" || miss "no turbo speed $want_turbo%"
        else
            ! says_part "Turbo speed:" || miss "a turbo speed"
        fi
        # It logs nothing of -devparm, which gives only F1's screenshot.
        if ((dev)); then [[ " $cmdline" == *" -devparm "* ]] || miss "no -devparm given"; fi
        if ((file)); then
            grep -qF "Loading PWAD file \"$d/$long\"" <<<"$log" || miss "the PWAD was not loaded"
        fi
        ((noblit)) && gone+=(-noblit -nodraw)
        ((dm == 2)) && gone+=(-altdeath)
        ((dm == 1)) && gone+=(-deathmatch)
        if ((${#gone[@]})); then
            says "doom: doomsday cannot play $(printf '%s, ' "${gone[@]}" | sed 's/, $//'): left out" ||
                miss "no line saying ${gone[*]} were left out"
        else
            ! says_part "left out" || miss "something left out"
        fi
        local w
        for w in -noblit -nodraw -deathmatch -altdeath; do
            [[ " $cmdline" != *" $w "* ]] || miss "Doomsday was given $w: $cmdline"
        done
        # Ended by the test's SIGTERM to its group, at once.
        [[ $status == 143 ]] || miss "the piece ended with $status after SIGTERM, not 143"
    fi
    # 255 is a crash, but for Chocolate Doom's full demo and for a saved
    # game from an empty slot, which the game reports as its error.
    if [[ $status == 255 ]] && ! { [[ $engine == chocolate-doom ]] && says "Demo demo.lmp recorded"; } &&
        [[ -z $load || $engine == dsda-doom ]]; then
        miss "the game crashed: $(tail -3 "$d/out" | tr '\n' '|')"
    fi
}
expect_row() { [[ "$2" == "$3" ]] || miss "$1: got [$2], want [$3]"; }

# Every launch of the table at once, then every check.
start=$(date +%s%N)
n=0
launches=()
for engine in "${kinds[@]}"; do
    for row in "${cases[@]}"; do
        IFS='|' read -r name text facts <<<"$row"
        d=$work/$engine/$((n++))
        mkdir -p "$d"
        printf '%s' "$text" >"$d/lanzor.bat"
        # One empty lump: woof takes no PWAD without one.
        printf 'PWAD\001\000\000\000\014\000\000\000\014\000\000\000\000\000\000\000LANZOR\000\000' >"$d/$long"
        launch "$engine" "$d" &
        launches+=($!)
    done
done
wait "${launches[@]}"
n=0
for engine in "${kinds[@]}"; do
    for row in "${cases[@]}"; do
        IFS='|' read -r name text facts <<<"$row"
        d=$work/$engine/$((n++))
        check "$engine" "$d" "$facts"
    done
done
table_ms=$((($(date +%s%N) - start) / 1000000))
if [[ -s $failures ]]; then
    cat "$failures" >&2
    exit 1
fi

# Which engine plays: a link is followed to the engine it names, one Lanzor
# does not know runs as Chocolate Doom with a line saying so, and dsda's
# own failure keeps its status.
step="which engine"
d=$work/which
mkdir -p "$d/home" "$d/bin"
ln -s /usr/games/dsda-doom "$d/bin/doom"
printf '#!/bin/sh\necho "prboom-plus $*"\n' >"$d/bin/prboom-plus"
chmod +x "$d/bin/prboom-plus"
printf '  -devparm' >"$d/lanzor.bat"
piece() { (cd "$d" && env HOME="$d/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$doom" "$@" 2>&1); }
status=0
out=$(LANZOR_ENGINE=$d/bin/prboom-plus piece @lanzor.bat) || status=$?
expect_eq "an unknown engine" "$out|$status" "doom: prboom-plus is no engine Lanzor knows: it runs as Chocolate Doom would
prboom-plus -iwad $freedoom @lanzor.bat|0"
status=0
out=$(LANZOR_ENGINE=$d/bin/doom piece @lanzor.bat -nogui) || status=$?
grep -qxF "doom: dsda-doom has no -devparm: left out" <<<"$out" || fail "a link to dsda-doom was not run as dsda-doom: $out"
grep -qxF "Unknown command line option -nogui" <<<"$out" || fail "dsda-doom did not stop on -nogui: $out"
expect_eq "dsda-doom's own failure" "$status" 255

# A link to Debian's doomsday-compat is Doomsday, run as itself beside it
# (stand-ins of both), never through the wrapper, in a DOOM directory whose
# name a shell would run; the game is the IWAD's: a doom.wad with E4M1 in
# its lumps, one without, doom1.wad, else Freedoom Phase 1.
step="Doomsday's game"
bin=$d/doomsday-bin
mkdir -p "$bin"
printf '#!/bin/sh\necho "the wrapper ran"\nexit 1\n' >"$bin/doomsday-compat"
printf '#!/bin/sh\necho "$http_proxy $https_proxy ${no_proxy-no no_proxy} $SDL_NO_SIGNAL_HANDLERS"\nprintf "[%%s]\\n" "$@"\n' >"$bin/doomsday"
chmod +x "$bin/doomsday-compat" "$bin/doomsday"
ln -s doomsday-compat "$bin/doom"
iwad() {  # file lump: an IWAD of one empty lump
    printf 'IWAD\001\000\000\000\014\000\000\000\000\000\000\000\000\000\000\000%s\000\000\000\000' "$2" >"$1"
}
for row in "|doom1-freedoom" "doom1.wad|doom1-share" "DOOM.WAD E4M1|doom1-ultimate" "doom.wad E2M1|doom1"; do
    dir=$d/'y$(touch pwned)'
    rm -rf "$dir" && mkdir -p "$dir"
    folder=$dir
    read -r file lump <<<"${row%|*}"
    if [[ -n $file ]]; then iwad "$dir/$file" "${lump:-E1M1}"; else folder=/usr/share/games/doom; fi
    printf '  -skill 3 -devparm -noblit -nodraw -deathmatch' >"$dir/lanzor.bat"
    status=0
    out=$(cd "$dir" && env HOME="$d/home" LANZOR_ENGINE="$bin/doom" DISPLAY="$display" no_proxy=localhost "$doom" @lanzor.bat 2>&1) || status=$?
    expect_eq "Doomsday with ${file:-no IWAD}" "$out|$status" "doom: doomsday cannot play -noblit, -nodraw, -deathmatch: left out
http://127.0.0.1:9 http://127.0.0.1:9 no no_proxy 1
[-game]
[${row#*|}]
[-iwad]
[$folder]
[-nodiscovery]
[-skill]
[3]
[-devparm]
[-episode]
[1]|0"
    [[ ! -e $dir/pwned && ! -e $d/home/pwned ]] || fail "the directory's name ran as a command"
done
# Its window is X's or Wayland's: the Linux console's DRM, or SDL's own
# driver, is none.
status=0
out=$(cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$d/home" LANZOR_ENGINE="$bin/doom" SDL_VIDEODRIVER=dummy \
    "$doom" @lanzor.bat 2>&1) || status=$?
expect_eq "Doomsday with no X" "$out|$status" "doom: doomsday draws only in an X or Wayland window (DISPLAY or WAYLAND_DISPLAY): here chocolate-doom, crispy-doom, dsda-doom or woof can play (LANZOR_ENGINE=chocolate-doom, say)|1"

# Doomsday begins a game that stays off the network: it asks the master
# server through the discard port of the loopback and looks no name up,
# nor searches the local network; traced, it sends to nothing else. It is
# named by its wrapper, which never runs. Its Home screen asks the master
# server at a time of its own, which load can put off: its console's "net
# request" asks at once.
step="Doomsday off the network"
d=$work/offline
mkdir -p "$d/home"
printf '  -warp 1 2' >"$d/lanzor.bat"
on_fail() { tail -5 "$d/out"; }
# A start that stalls (see launch) is run once more.
for attempt in 1 2; do
    rm -f "$d/pgid" "$d/trace" "$d/out"
    (cd "$d" && exec setsid sh -c 'echo $$ >pgid; exec "$@"' sh env HOME="$d/home" LANZOR_ENGINE=doomsday-compat \
        DISPLAY="$display" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=1 \
        strace -f --seccomp-bpf -o "$d/trace" -e trace=connect,sendto,sendmsg,sendmmsg,execve "$doom" @lanzor.bat \
        -wnd -wh 320 240 -command "net request" >"$d/out" 2>&1) &
    traced=$!
    for ((i = 0; i < 300; i++)); do
        ! grep -qF 'Loading game "' "$d/out" 2>/dev/null || break
        sleep 0.1
    done
    if ((attempt == 1)) && ! grep -qF 'Loading game "' "$d/out"; then
        kill -KILL -- "-$(<"$d/pgid")" 2>/dev/null || true
        wait "$traced" || true
        echo "$d" >>"$work/stalls"
        continue
    fi
    break
done
wait_tenths=600
wait_for "Doomsday's master server request" grep -qF "[MasterWorker]" "$d/out"
kill -TERM -- "-$(<"$d/pgid")" 2>/dev/null || true
wait_for "Doomsday to end by SIGTERM" grep -qF "+++ killed by SIGTERM +++" "$d/trace"
wait "$traced" || true
grep -qF "[MasterWorker] Connection refused" "$d/out" || fail "the master server request: $(grep -F "[MasterWorker]" "$d/out")"
sent=$(grep -E 'sa_family=AF_INET6?,' "$d/trace" | grep -vF 'sin_port=htons(9), sin_addr=inet_addr("127.0.0.1")' || true)
[[ -z $sent ]] || fail "Doomsday sent elsewhere: $sent"
grep -qF 'sin_port=htons(9), sin_addr=inet_addr("127.0.0.1")' "$d/trace" || fail "no request to the discard port in the trace"
! grep -qF 'execve("/usr/games/doomsday-compat"' "$d/trace" || fail "the wrapper ran"
grep -qF 'execve("/usr/games/doomsday", ["/usr/games/doomsday", "-game", "doom1-freedoom"' "$d/trace" ||
    fail "Doomsday did not run: $(grep -F execve "$d/trace" | tail -3)"
wait_tenths=100

# Ctrl-C ends a dsda-doom, woof or Doomsday game, under a command processor
# that execs the game in its place: the menu comes back, as after Chocolate
# Doom's, with no failure pause. The shell that waits for dsda-doom or woof
# is then that command processor: killed, it takes the engine with it.
# Doomsday is that command processor itself.
path=/usr/local/bin:/usr/bin:/bin:/usr/games
# The line each prints once its handlers are in: the title's demo.
for row in "dsda-doom|Playing demo:" "woof|P_SetupLevel" 'doomsday|Loading game "Freedoom: Phase 1"'; do
    engine=${row%|*}
    step="Ctrl-C in $engine"
    d=$work/ctrl-c-$engine
    mkdir -p "$d/doom" "$d/home"
    pin_engines "$engine"
    run_lanzor 80 25 "$d/doom" COMSPEC=/bin/bash HOME="$d/home" PATH="$path" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        DISPLAY="$display" LP_NUM_THREADS=1
    reach dialog
    keys y
    # An engine's start can take long on a loaded machine: dsda-doom has
    # taken more than 15 s to reach its demo with the whole suite running.
    wait_tenths=600
    wait_for "the engine running" one_engine
    wait_for "the game started" eval 'pane_history | grep -qF "${row#*|}"'
    keys C-c
    wait_for "the menu back" has_text '(Level Selection)'
    ! pane_history | grep -qF 'Press Enter to return to Lanzor.' || fail "the failure pause was shown"
    no_engine || fail "the engine is still running"
    if [[ $engine != doomsday ]]; then
        # The shell that waits for the engine, killed, takes the engine with it.
        keys Enter
        wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
        keys y
        wait_for "the engine running again" one_engine
        kill -KILL "$(ps -o ppid= -p "${engines[0]}" | tr -d ' ')"
        wait_for "the engine to die with its shell" no_engine
        wait_for "the pause" has_text 'was ended by signal 9 (Killed).'
        keys Enter
        wait_for "the menu back after the pause" has_text '(Level Selection)'
    fi
    keys q
    expect_exit 0
done
stalls=0
[[ ! -f $work/stalls ]] || stalls=$(wc -l <"$work/stalls")
echo "engines e2e: ${#cases[@]} launches in each of ${#kinds[@]} engines in $table_ms ms ($stalls Doomsday launches stalled and run again); which engine; Ctrl-C"
