#!/usr/bin/env bash
# The platform's own sersetup, as the serial batch file runs it, against
# stand-ins: a doom on the search path that records what it was given
# (fixtures/sersetup-peers), and in place of /usr/games/chocolate-doom one
# that records the queries and answers once it has been asked $log/answer
# times. The search path's first entry plants every other tool sersetup uses,
# as a DOOM directory could; none may run. Each serial line maps to one
# engine command line and plain one-line messages. It runs in mount and
# network namespaces of its own, so that no real engine can be reached and
# the stand-ins can stand at the tools' own paths. $1 is the lanzor binary;
# the sersetup is the one built beside it.
set -euo pipefail
. "$(dirname "$0")/../support/namespace.sh" mn "$@"; shift
[[ $# -ge 1 && -x $1 ]] || { echo "FAIL: no program at ${1:-}" >&2; exit 1; }
sersetup=$(cd "$(dirname "$1")/../lib/lanzor" && pwd)/sersetup
[[ -x $sersetup ]] || { echo "FAIL: no sersetup at $sersetup" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fixtures=$(cd "$(dirname "$0")/fixtures" && pwd)
peers=$fixtures/sersetup-peers
clock=$fixtures/clock
mount -t tmpfs tmpfs /usr/games
cp "$peers/chocolate-doom" /usr/games/chocolate-doom
planted=$tmp/planted
mkdir "$planted"
for tool in setpriv tty date sleep chocolate-doom; do
    printf '#!/bin/sh\necho "planted %s $*" >> "$STAND_IN_LOG/calls"\n' "$tool" >"$planted/$tool"
    chmod +x "$planted/$tool"
done
export STAND_IN_LOG=$tmp
log=$tmp

failed=0
engine=
# The serial line's switches, LANZOR_HOST, the query that answers; then what
# sersetup printed, a blank line, the commands it ran and its exit status.
check() {  # name switches host answer expected
    local out status
    : >"$log/calls"
    echo "$4" >"$log/answer"
    status=0
    out=$(cd "$tmp" && env PATH="$planted:$peers:/usr/bin:/bin" LANZOR_HOST="$3" ${engine:+LANZOR_ENGINE="$engine"} \
        "$sersetup" $2 2>&1) || status=$?
    out+=$'\n'
    [[ ! -s $log/calls ]] || out+=$'\n'$(cat "$log/calls")
    out+=$'\n'"status $status"
    if [[ $out != "$5" ]]; then
        echo "FAIL [sersetup: $1]: got" >&2
        echo "$out" >&2
        echo "want" >&2
        echo "$5" >&2
        failed=1
    fi
}

check "Wait For Call" "-answer @lanzor.bat" "" 1 "\
sersetup: waiting for the other player on UDP port 2342

doom -privateserver -nodes 2 -port 2342 @lanzor.bat
status 0"

check "Wait For Call on COM3" "-answer -com3 @lanzor.bat" "" 1 "\
sersetup: waiting for the other player on UDP port 2344

doom -privateserver -nodes 2 -port 2344 @lanzor.bat
status 0"

check "All Ready Connected" "-com1 @lanzor.bat" 127.0.0.1 1 "\
sersetup: looking for the other player's game at 127.0.0.1
sersetup: joining the game at 127.0.0.1

chocolate-doom -query 127.0.0.1 -port 2342 -nogui
doom -connect 127.0.0.1 -port 2342 @lanzor.bat
status 0"

check "All Ready Connected before the host listens" "-com4 @lanzor.bat" 127.0.0.1 3 "\
sersetup: looking for the other player's game at 127.0.0.1
sersetup: no answer from 127.0.0.1 yet, asking again
sersetup: no answer from 127.0.0.1 yet, asking again
sersetup: joining the game at 127.0.0.1

chocolate-doom -query 127.0.0.1 -port 2345 -nogui
chocolate-doom -query 127.0.0.1 -port 2345 -nogui
chocolate-doom -query 127.0.0.1 -port 2345 -nogui
doom -connect 127.0.0.1 -port 2345 @lanzor.bat
status 0"

# With no LANZOR_HOST, the engine's search of the local network finds the
# host, which is then asked and joined as a named one; the engine's own
# address of a host on another port than 2342 carries the port. Where a
# broadcast has no route, one line says to name the host, not SDL's text.
echo 10.23.0.2 >"$log/lan"
check "All Ready Connected, the host found on the local network" "-com1 @lanzor.bat" "" 1 "\
sersetup: searching the local network for the other player's game (LANZOR_HOST names its host)
sersetup: found the other player's game at 10.23.0.2
sersetup: looking for the other player's game at 10.23.0.2
sersetup: joining the game at 10.23.0.2

chocolate-doom -localsearch -port 2342 -nogui
chocolate-doom -query 10.23.0.2 -port 2342 -nogui
doom -connect 10.23.0.2 -port 2342 @lanzor.bat
status 0"
echo 10.23.0.2:2343 >"$log/lan"
check "All Ready Connected on COM2, the host found at the third search" "-com2 @lanzor.bat" "" 3 "\
sersetup: searching the local network for the other player's game (LANZOR_HOST names its host)
sersetup: no game on the local network yet, searching again
sersetup: no game on the local network yet, searching again
sersetup: found the other player's game at 10.23.0.2:2343
sersetup: looking for the other player's game at 10.23.0.2:2343
sersetup: joining the game at 10.23.0.2:2343

chocolate-doom -localsearch -port 2343 -nogui
chocolate-doom -localsearch -port 2343 -nogui
chocolate-doom -localsearch -port 2343 -nogui
chocolate-doom -query 10.23.0.2:2343 -port 2343 -nogui
doom -connect 10.23.0.2:2343 -port 2343 @lanzor.bat
status 0"
touch "$log/no-route"
check "All Ready Connected where a broadcast has no route" "-com1 @lanzor.bat" "" 1 "\
sersetup: searching the local network for the other player's game (LANZOR_HOST names its host)
sersetup: the local network cannot be searched from here (a broadcast has no route): name the other player's host with LANZOR_HOST

chocolate-doom -localsearch -port 2342 -nogui
status 1"
rm "$log/no-route"

# A host that never answers: the minute runs out on a clock that moves 20 s
# at each look, with no real waiting.
mount --bind "$clock/date" /bin/date
mount --bind "$clock/sleep" /bin/sleep
echo 1000 >"$log/now"
check "All Ready Connected to a host that never answers" "-com1 @lanzor.bat" 127.0.0.1 99 "\
sersetup: looking for the other player's game at 127.0.0.1
sersetup: no answer from 127.0.0.1 yet, asking again
sersetup: no answer from 127.0.0.1 yet, asking again
sersetup: no game answered at 127.0.0.1 on UDP port 2342: is the other player on Wait For Call?

chocolate-doom -query 127.0.0.1 -port 2342 -nogui
chocolate-doom -query 127.0.0.1 -port 2342 -nogui
chocolate-doom -query 127.0.0.1 -port 2342 -nogui
status 1"
# A port of LANZOR_HOST's own is the one asked and named.
check "All Ready Connected to a host on a port of its own that never answers" "-com1 @lanzor.bat" 127.0.0.1:3000 99 "\
sersetup: looking for the other player's game at 127.0.0.1:3000
sersetup: no answer from 127.0.0.1:3000 yet, asking again
sersetup: no answer from 127.0.0.1:3000 yet, asking again
sersetup: no game answered at 127.0.0.1 on UDP port 3000: is the other player on Wait For Call?

chocolate-doom -query 127.0.0.1:3000 -port 2342 -nogui
chocolate-doom -query 127.0.0.1:3000 -port 2342 -nogui
chocolate-doom -query 127.0.0.1:3000 -port 2342 -nogui
status 1"
# No game on the local network for a minute, or only a row whose address
# is no address: one line says to name the host.
for lan in 10.23.0.2 "-dedicated" "10.0.0.1;x"; do
    echo "$lan" >"$log/lan"
    echo 1000 >"$log/now"
    check "All Ready Connected, the search finding ${lan/10.23.0.2/nothing}" "-com1 @lanzor.bat" "" 99 "\
sersetup: searching the local network for the other player's game (LANZOR_HOST names its host)
sersetup: no game on the local network yet, searching again
sersetup: no game on the local network yet, searching again
sersetup: no game answered on the local network on UDP port 2342: name the other player's host with LANZOR_HOST

chocolate-doom -localsearch -port 2342 -nogui
chocolate-doom -localsearch -port 2342 -nogui
chocolate-doom -localsearch -port 2342 -nogui
status 1"
done
umount /bin/date /bin/sleep

# LANZOR_HOST reaches the engine's command line only as a host: an option,
# a blank, a shell's ';', a missing name or a port outside 1-65535 is
# refused before any engine starts, an IPv6 address with a line of its own.
not_a_host="sersetup: LANZOR_HOST must be a host name or address, with an optional :PORT"
ipv6="sersetup: LANZOR_HOST cannot be an IPv6 address: the engines' network layer takes IPv4 only"
for host in -search -dedicated -localsearch -autojoin "a b" "host;x" :2342 host:0 host:65536 host:x a:2342: "[a]" \
    "[::1]" "[::1]:2399" fe80::1; do
    line=$not_a_host
    [[ $host != "[::1]"* && $host != fe80::1 ]] || line=$ipv6
    check "LANZOR_HOST=$host" "-com1 @lanzor.bat" "$host" 1 "$line

status 2"
done
for host in localhost 127.0.0.1 127.0.0.1:3000 my-host.lan; do
    check "LANZOR_HOST=$host" "-com1 @lanzor.bat" "$host" 1 "\
sersetup: looking for the other player's game at $host
sersetup: joining the game at $host

chocolate-doom -query $host -port 2342 -nogui
doom -connect $host -port 2342 @lanzor.bat
status 0"
done

check "Dial on COM2" "-dial 5551234 -com2 @lanzor.bat" 127.0.0.1 1 "\
sersetup: no number can be dialled over the network, so 5551234 is not used: joining
sersetup: looking for the other player's game at 127.0.0.1
sersetup: joining the game at 127.0.0.1

chocolate-doom -query 127.0.0.1 -port 2343 -nogui
doom -connect 127.0.0.1 -port 2343 @lanzor.bat
status 0"

# Lanzor's own doom plays (the stand-in doom stands in its place): the host
# is asked with the engine LANZOR_ENGINE names, and an engine without that
# network game stops at once.
pieces=${sersetup%/*}
mount --bind "$peers/doom" "$pieces/doom"
for name in crispy-doom doomsday dsda-doom prboom-plus woof; do cp "$peers/chocolate-doom" "/usr/games/$name"; done
no_game="sersetup: dsda-doom has no network game: Modem Play needs chocolate-doom or crispy-doom (LANZOR_ENGINE=crispy-doom, say)"
own_game="sersetup: doomsday's network game is its own and cannot meet Chocolate Doom's: Modem Play needs chocolate-doom or crispy-doom (LANZOR_ENGINE=crispy-doom, say)"
no_query="sersetup: woof cannot ask for the other player's game before joining it (it has no -query): Modem Play needs chocolate-doom or crispy-doom (LANZOR_ENGINE=crispy-doom, say)"
for row in "crispy-doom|crispy-doom" "/usr/games/prboom-plus|prboom-plus" "chocolate-doom|chocolate-doom"; do
    engine=${row%|*}
    peers=$pieces check "All Ready Connected in $engine" "-com1 @lanzor.bat" 127.0.0.1 1 "\
sersetup: looking for the other player's game at 127.0.0.1
sersetup: joining the game at 127.0.0.1

${row#*|} -query 127.0.0.1 -port 2342 -nogui
doom -connect 127.0.0.1 -port 2342 @lanzor.bat
status 0"
done
for row in "dsda-doom|$no_game" "woof|$no_query" "doomsday|$own_game"; do
    engine=${row%%|*}
    for switches in "-answer @lanzor.bat" "-com1 @lanzor.bat"; do
        peers=$pieces check "$switches in $engine" "$switches" 127.0.0.1 1 "${row#*|}

status 1"
    done
done
engine=
umount "$pieces/doom"

check "a switch it does not know" "-baud 9600 @lanzor.bat" 127.0.0.1 1 "\
sersetup: unknown switch -baud

status 2"

((failed == 0)) || exit 1
echo "sersetup: ok"
