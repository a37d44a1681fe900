#!/usr/bin/env bash
# DOS Modem Play: two Lanzors, each in a tmux session with a DOOM directory
# and HOME of its own, under LANZOR_ENGINE=dosbox (headless), run their
# lanzor2.bat's SERSETUP.EXE in DOSBox on Lanzor's modem. The SERSETUP.EXEs
# are stand-ins built here with nasm that record their command tail and
# response file and every line on their com port: over the modem (Wait For
# Call and Dial, COM2) they speak Hayes and pass PING and PONG; over the
# cable (All Ready Connected) they pass the same. The side that sent PING
# ends; the other side's line drops, so its DOSBox is ended and the pause
# says the other player hung up. Dial without LANZOR_HOST is refused before
# DOSBox starts. Everything runs in a network namespace of its own with only
# loopback up. $1 is the lanzor binary.
set -euo pipefail
if [[ ${1:-} != --inside ]]; then
    . "$(dirname "$0")/../../tools/setup.sh"
    command -v ip >/dev/null && command -v ss >/dev/null || need_packages iproute2
    command -v tmux >/dev/null || need_packages tmux
    [[ -x /usr/bin/dosbox ]] && command -v nasm >/dev/null || need_packages dosbox nasm
fi
. "$(dirname "$0")/../support/namespace.sh" n "$@"; shift
loopback_alone
. "$(dirname "$0")/../support/tmux.sh" "$@"
modem=$(cd "$(dirname "$lanzor")/../lib/lanzor" && pwd)/modem
nasm -f bin -I "$fixtures/dos/" -o "$work/SERSETUP.EXE" "$fixtures/dos/sersetup.asm"
headless=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LANZOR_ENGINE=dosbox)

# The temporary directory, removed by the piece or, killed, by its cleaner.
emptied() { [[ -z $(ls -A "$1") ]]; }
# DOSBoxes and modems of this script's, found by their working directory.
ours() {
    local p exe
    for p in /proc/[0-9]*; do
        exe=$(readlink "$p/exe" 2>/dev/null) || continue
        [[ $exe == /usr/bin/dosbox || $exe == "$modem" ]] || continue
        [[ $(readlink "$p/cwd" 2>/dev/null) == "$tmp"/* ]] && echo "${p#/proc/}"
    done
    return 0
}
at_exit() { local p; for p in $(ours); do kill -KILL "$p" 2>/dev/null || true; done; }
record() { tr -d '\r' <"$1/doom/RECORD.TXT" 2>/dev/null || echo "(no record)"; }
on_fail() {
    local side
    for side in "$work"/*/*/; do
        echo "--- $side"
        record "$side"
    done
}

# A side: its DOOM directory with the stand-in, HOME and TMPDIR; FIRST.TXT
# makes it the one that sends PING.
side() {  # dir first|second
    mkdir -p "$1/doom" "$1/home" "$1/tmp"
    cp "$work/SERSETUP.EXE" "$1/doom/"
    [[ $2 == second ]] || : >"$1/doom/FIRST.TXT"
}
# Lanzor in session s, its keys typed from the title screen on, confirmed.
start() {  # session dir keys [env...]
    local s=$1 dir=$2 keys=$3 r
    shift 3
    r=$tmp/run-$s-$RANDOM
    mkdir "$r"
    runs[$s]=$r
    tm new-session -d -s "$s" -x 80 -y 25 -c "$dir/doom" bash "$wrapper" --hold "$r" \
        env HOME="$dir/home" TMPDIR="$dir/tmp" "${headless[@]}" "$@" "$lanzor"
    in_pane "$s" wait_for "the title screen" has_text 'Press Any Key'
    in_pane "$s" keys x
    in_pane "$s" wait_for "the menu" cursor_at 6 4
    # shellcheck disable=SC2086 # the keys are words
    in_pane "$s" keys $keys
    in_pane "$s" keys Enter
    in_pane "$s" wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    in_pane "$s" keys y
}
declare -A runs
open_pane 80 25 "$work" sleep 600  # the server the sessions live in

# Keys from the first option: Com Port (44,16), then its digit; from there
# Wait For Call (44,17) or Dial (44,18), then its number; from the first
# option All Ready Connected (44,19).
com2="Right Down Down Down Down Down Space 2"
wait_call="Down Space"
dial="Down Down Space 5 5 5 1 2 3 4"
ready="Right Down Down Down Down Down Down Down Down Space"
# Case | first side: keys, LANZOR_HOST | second side: keys, LANZOR_HOST |
# what each side's SERSETUP records after its response file.
cases=(
    "Wait For Call and Dial 5551234 on COM2|$com2 $dial|127.0.0.1|$com2 $wait_call||-dial 5551234 -com2|sent: ATZ
got: ATZ
got: OK
sent: ATDT5551234
got: ATDT5551234
got: CONNECT 9600
sent: PING
got: PONG|-answer -com2|sent: ATZ
got: ATZ
got: OK
got: RING
sent: ATA
got: ATA
got: CONNECT 9600
got: PING
sent: PONG"
    "All Ready Connected|$ready||$ready|127.0.0.1|-com1|sent: PING
got: PONG|-com1|got: PING
sent: PONG"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name keys1 host1 keys2 host2 tail1 lines1 tail2 lines2 <<<"$(tr '\n' '\r' <<<"$row")"
    lines1=$(tr '\r' '\n' <<<"$lines1")
    lines2=$(tr '\r' '\n' <<<"$lines2")
    step=$name
    base=$work/${name// /-}
    side "$base/first" first
    side "$base/second" second
    # The second side starts first: the one that waits for the call, or the
    # cable end that connects and must keep trying until the other is up.
    start second "$base/second" "$keys2" ${host2:+LANZOR_HOST=$host2}
    port=$((2341 + ${tail2##*-com}))
    wait_for "the second side on TCP port $port" eval '[[ -n $(ss -Hltn "sport = :$port") ]] || [[ -n $host2 ]]'
    start first "$base/first" "$keys1" ${host1:+LANZOR_HOST=$host1}
    wait_tenths=300
    in_pane first wait_for "the first side's menu back" has_text '(Level Selection)'
    in_pane second wait_for "the pause" has_text 'Press Enter to return to Lanzor.'
    in_pane second has_text 'sersetup: the other player hung up' || fail "no line for the hang-up"
    in_pane second has_text 'Lanzor: "lanzor2.bat" ended with exit status 3.' || fail "the pause's line"
    wait_tenths=100
    for s in first second; do
        d=$base/$s
        want_tail=$tail1 want_lines=$lines1
        [[ $s == first ]] || { want_tail=$tail2; want_lines=$lines2; }
        expect_eq "what the $s side's SERSETUP got" "$(record "$d")" "tail: $want_tail @D:\\LANZOR.BAT
response: 
$want_lines"
        wait_for "nothing left in TMPDIR" emptied "$d/tmp"
    done
    [[ -z $(ours) ]] || fail "left running: $(ours)"
    in_pane second keys Enter
    in_pane second wait_for "the menu back" has_text '(Level Selection)'
    for s in first second; do
        launch_files_gone "$base/$s/doom" || fail "launch files left on the $s side"
        in_pane "$s" keys q
        wait_for "the $s Lanzor to end" test -s "${runs[$s]}/status"
        expect_eq "the $s Lanzor's status" "$(<"${runs[$s]}/status")" 0
        tm kill-session -t "$s"
    done
done

# Dial with no LANZOR_HOST: refused before DOSBox starts.
step="Dial without LANZOR_HOST"
side "$work/alone" first
start first "$work/alone" "Right Down Down Down Down Down $dial"
in_pane first wait_for "the pause" has_text 'Press Enter to return to Lanzor.'
in_pane first pane_history | grep -qF "sersetup: set LANZOR_HOST to the other player's address to Dial" ||
    fail "no line saying to set LANZOR_HOST: $(in_pane first pane_history | grep -v '^$')"
in_pane first has_text 'Lanzor: "lanzor2.bat" ended with exit status 2.' || fail "the pause's line"
[[ ! -e $work/alone/doom/RECORD.TXT ]] || fail "SERSETUP ran"
[[ ! -e $work/alone/home/.dosbox ]] || fail "DOSBox started"
[[ -z $(ours) ]] || fail "left running: $(ours)"
tm kill-session -t first

# Ctrl-C, and SIGTERM to Lanzor, while Wait For Call waits on COM3: DOSBox
# and the modem end, the menu comes back at once or Lanzor ends by the
# signal.
for how in C-c TERM; do
    step="$how while waiting for a call"
    side "$work/$how" second
    start first "$work/$how" "Right Down Down Down Down Down Space 3 $wait_call"
    wait_for "the modem on TCP port 2344" eval '[[ -n $(ss -Hltn "sport = :2344") ]]'
    wait_for "DOSBox on the modem's line" eval '[[ -n $(ss -Htn state established) ]]'
    if [[ $how == C-c ]]; then
        in_pane first keys C-c
        in_pane first wait_for "the menu back" has_text '(Level Selection)'
        ! in_pane first pane_history | grep -qF 'Press Enter to return to Lanzor.' || fail "the failure pause was shown"
        in_pane first keys q
        status=0
    else
        kill -TERM "$(pgrep -P "$(<"${runs[first]}/wrapper")" -x lanzor)"
        status=143
    fi
    wait_for "Lanzor to end" test -s "${runs[first]}/status"
    expect_eq "Lanzor's status" "$(<"${runs[first]}/status")" "$status"
    [[ -z $(ours) ]] || fail "left running: $(ours)"
    [[ -z $(ss -Hltn "sport = :2344") ]] || fail "still listening on TCP port 2344"
    wait_for "nothing left in TMPDIR" emptied "$work/$how/tmp"
    launch_files_gone "$work/$how/doom" || fail "launch files left"
    tm kill-session -t first
done
# LANZOR_HOST keeps the network game's rules: each of these is refused with
# one line and status 2 before the modem starts anything.
step="LANZOR_HOST refused"
for host in -search "a b" "host;x" :2342 host:0 host:65536 host:x host:02342 "[::1]" "[::1]:2399" "::1"; do
    status=0
    out=$(cd "$work" && LANZOR_HOST=$host "$modem" dial 1 serial.conf log -- /usr/bin/touch "$work/ran" 2>&1) ||
        status=$?
    want="sersetup: LANZOR_HOST must be a host name or address, with an optional :PORT"
    [[ $host != *:*:* && $host != \[* ]] || want="sersetup: LANZOR_HOST cannot be an IPv6 address: the modem's line takes IPv4 only"
    expect_eq "LANZOR_HOST=$host" "$out|$status" "$want|2"
done
[[ ! -e $work/ran && ! -e $work/serial.conf ]] || fail "the modem went on"
echo "dos_modem_play e2e: ok"
