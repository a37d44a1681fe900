#!/usr/bin/env bash
# DOS DOOM in DOSBox (LANZOR_ENGINE=dosbox, headless): a stand-in DOOM.EXE
# built here with nasm records its command tail, the response file that
# names (opened by that name), what each -file PWAD holds and the saved
# game -loadgame reads. One table of the response files the menu's choices
# write, each launch of Lanzor's own doom in a DOOM directory that also
# holds a LANZOR.BAT of someone else's, all at once; then what is missing,
# and, through Lanzor, a saved game and an errorlevel that reach the
# failure pause, Ctrl-C, SIGTERM and SIGHUP while DOS DOOM runs. After each:
# the DOOM directory holds only what it held and DOOM's own RECORD.TXT, no
# temporary directory and no DOSBox is left. $1 is the lanzor binary.
set -euo pipefail
[[ $# -ge 1 && -x $1 ]] || { echo "FAIL: no program at ${1:-}" >&2; exit 1; }
doom=$(cd "$(dirname "$1")/../lib/lanzor" && pwd)/doom
. "$(dirname "$0")/../support/tmux.sh" "$@"
[[ -x /usr/bin/dosbox ]] && command -v nasm >/dev/null || need_packages dosbox nasm
debian_engines=(/usr/bin/dosbox)
nasm -f bin -I "$fixtures/dos/" -o "$work/DOOM.EXE" "$fixtures/dos/doom.asm"
headless=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LANZOR_ENGINE=dosbox)

x240=$(printf 'x%.0s' {1..240})
y240=$(printf 'y%.0s' {1..240})
long=Eviternity_$x240.wad # 255 bytes, as is the other of its stem
long2=Eviternity_$y240.wad
# A DOOM directory: the stand-in, PWADs that say which they are (two long
# names of one stem, and two short ones that differ in case only), saved
# games in two slots, and a LANZOR.BAT that is not this launch's.
make_doom_dir() {  # dir
    mkdir -p "$1"
    cp "$work/DOOM.EXE" "$1/doom.exe"
    printf 'the chosen PWAD' >"$1/$long"
    printf 'its neighbour' >"$1/$long2"
    printf 'e1new in lower case' >"$1/e1new.wad"
    printf 'E1NEW IN UPPER CASE' >"$1/E1NEW.WAD"
    printf 'slot 3' >"$1/doomsav3.dsg"
    printf 'slot 2' >"$1/DOOMSAV2.DSG"
    printf '  -skill 1' >"$1/LANZOR.BAT"
}
listing() { (cd "$1" && find . -mindepth 1 -printf '%P %s\n' | LC_ALL=C sort); }
# The temporary directory, removed by the piece or, killed, by its cleaner.
emptied() { [[ -z $(ls -A "$1") ]]; }
# DOSBoxes started for this script, found by their working directory.
our_dosboxes() {
    local p
    for p in $(pgrep -x dosbox || true); do
        [[ $(readlink "/proc/$p/cwd" 2>/dev/null) == "$tmp"/* ]] && echo "$p"
    done
    return 0
}
at_exit() { local p; for p in $(our_dosboxes); do kill -KILL "$p" 2>/dev/null || true; done; }

# Case | lanzor.bat | what DOS DOOM's response file holds | what the
# record says of the PWADs and the saved game (lines joined by "|").
every="  -episode 2 -skill 4 -nomonsters -respawn -devparm -noblit -nodraw -warp 2 3 -turbo 150 -altdeath -deathmatch"
cases=(
    "nothing| | |"
    "every other choice|$every|$every|"
    "a long-named PWAD|  -file $long|  -file D:\\EVITER~1.WAD|file D:\\EVITER~1.WAD: the chosen PWAD"
    "two of one stem and a name in upper case|  -skill 2 -file $long2 $long E1NEW.WAD|  -skill 2 -file D:\\EVITER~1.WAD D:\\EVITER~2.WAD D:\\E1NEW.WAD|file D:\\EVITER~1.WAD: its neighbour|file D:\\EVITER~2.WAD: the chosen PWAD|file D:\\E1NEW.WAD: E1NEW IN UPPER CASE"
    "load saved game|  -loadgame 3|  -loadgame 3|save DOOMSAV3.DSG: slot 3"
    "two that differ in case only|  -file e1new.wad E1NEW.WAD|  -file D:\\E1NEW.WAD D:\\PWAD~1.WAD|file D:\\E1NEW.WAD: e1new in lower case|file D:\\PWAD~1.WAD: E1NEW IN UPPER CASE"
    "everything|$every -loadgame 2 -file e1new.wad|$every -loadgame 2 -file D:\\E1NEW.WAD|save DOOMSAV2.DSG: slot 2|file D:\\E1NEW.WAD: e1new in lower case"
)
# The table's DOOM directories have a name no DOSBox command could carry.
doomdir=$'DOOM "dir" ;$(touch pwned)`x`\n'
failures=$work/failures
: >"$failures"
miss() { echo "FAIL [$e2e_name: $name]: $*" >>"$failures"; }

start=$(date +%s%N)
n=0
for row in "${cases[@]}"; do
    IFS='|' read -r name text _ <<<"$row"
    d=$work/table/$((n++))
    make_doom_dir "$d/$doomdir"
    mkdir "$d/home" "$d/tmp"
    printf '%s' "$text" >"$d/$doomdir/lanzor.bat"
    listing "$d/$doomdir" >"$d/before"
    (cd "$d/$doomdir" && s=0 && env HOME="$d/home" TMPDIR="$d/tmp" "${headless[@]}" "$doom" @lanzor.bat >"$d/out" 2>&1 ||
        s=$? && echo "$s" >"$d/status") &
done
wait
table_ms=$((($(date +%s%N) - start) / 1000000))
n=0
for row in "${cases[@]}"; do
    IFS='|' read -r name text response record <<<"$row"
    d=$work/table/$((n++))
    [[ $(<"$d/status") == 0 ]] || miss "status $(<"$d/status"): $(cat "$d/out")"
    [[ ! -s $d/out ]] || miss "it printed: $(cat "$d/out")"
    want="tail: @D:\\LANZOR.BAT
response:$response"
    [[ -z $record ]] || want+=$'\n'$(tr '|' '\n' <<<"$record")
    got="(no record)"
    [[ ! -f $d/$doomdir/RECORD.TXT ]] || got=$(tr -d '\r' <"$d/$doomdir/RECORD.TXT")
    [[ $got == "$want" ]] || miss "the record:
$got
want:
$want"
    [[ $(listing "$d/$doomdir" | grep -v '^RECORD.TXT ') == "$(<"$d/before")" ]] ||
        miss "the DOOM directory changed: $(diff "$d/before" <(listing "$d/$doomdir") | tr '\n' ' ')"
    [[ -z $(ls -A "$d/tmp") ]] || miss "left in TMPDIR: $(ls -A "$d/tmp")"
done
if [[ -s $failures ]]; then
    cat "$failures" >&2
    exit 1
fi
[[ -z $(our_dosboxes) ]] || fail "DOSBox left running: $(our_dosboxes)"
[[ -z $(find "$tmp" -name pwned) ]] || fail "a name was run as a command"

# What is missing, in one line: DOOM.EXE, or DOSBox.
step="what is missing"
d=$work/missing
mkdir -p "$d/doom" "$d/home"
printf ' ' >"$d/doom/lanzor.bat"
piece() { (cd "$d/doom" && env HOME="$d/home" "${headless[@]}" "$@" "$doom" @lanzor.bat 2>&1); }
status=0
out=$(piece) || status=$?
expect_eq "no DOOM.EXE" "$out|$status" "doom: no DOOM.EXE in this directory for DOSBox to run|1"
cp "$work/DOOM.EXE" "$d/doom/"
status=0
out=$(piece LANZOR_ENGINE="$d/none/dosbox") || status=$?
expect_eq "no DOSBox" "$out|$status" "doom: no DOSBox at $d/none/dosbox: install Debian's dosbox|1"

# Through Lanzor: Load Saved Game 3, and DOS DOOM stops with errorlevel 7,
# which the failure pause shows.
step="Lanzor: a saved game and an errorlevel"
dir=$work/lanzor/doom
make_doom_dir "$dir"
mkdir "$work/lanzor/home" "$work/lanzor/tmp"
listing "$dir" >"$work/lanzor/before"
printf '7' >"$dir/ERRLEVEL.TXT"
# The user's own configuration counts, and its [autoexec], which runs first,
# may mount C: elsewhere.
mkdir -p "$work/lanzor/home/.dosbox" "$work/lanzor/elsewhere"
printf '[autoexec]\r\nmount c "%s"\r\nmount e "%s"\r\necho read>E:\\USERCONF.TXT\r\n' \
    "$work/lanzor/elsewhere" "$work/lanzor/elsewhere" >"$work/lanzor/home/.dosbox/dosbox-0.74-3.conf"
lanzor_env=(HOME="$work/lanzor/home" TMPDIR="$work/lanzor/tmp" "${headless[@]}")
run_lanzor 80 25 "$dir" "${lanzor_env[@]}"
reach menu
# Down to Load Saved Game, and its slot.
keys Down Down Down Down Down Down Down Down Down Down Down
wait_for "the cursor on Load Saved Game" cursor_at 6 22
keys Space
keys 3
wait_for "Load Saved Game selected" cells_are 22 6 "√" 10 7
keys Enter
wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
keys y
wait_for "the failure pause" has_text 'Press Enter to return to Lanzor.'
has_text 'doom: DOOM.EXE ended with errorlevel 7' || fail "no line for the errorlevel"
has_text 'Lanzor: "doom @lanzor.bat" ended with exit status 7.' || fail "the pause's line"
has_text 'DOSBox version 0.74' || fail "DOSBox's log is not shown with the failure"
grep -qxF 'save DOOMSAV3.DSG: slot 3' <(tr -d '\r' <"$dir/RECORD.TXT") || fail "the record: $(cat "$dir/RECORD.TXT")"
[[ -s $work/lanzor/elsewhere/USERCONF.TXT ]] || fail "the user's configuration was not read"
keys Enter
wait_for "the menu back" has_text '(Level Selection)'
rm "$dir/RECORD.TXT" "$dir/ERRLEVEL.TXT"
expect_eq "the DOOM directory" "$(listing "$dir")" "$(<"$work/lanzor/before")"
no_engine || fail "DOSBox left running"
wait_for "nothing left in TMPDIR" emptied "$work/lanzor/tmp"

# A game that runs: DOSBox up, DOS DOOM held by HOLD.TXT.
held_game() {
    : >"$dir/HOLD.TXT"
    tm clear-history -t t
    keys Enter
    wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    keys y
    wait_for "DOSBox running" one_engine
    wait_for "DOS DOOM's record" test -s "$dir/RECORD.TXT"
}
# Ctrl-C ends DOSBox, and the menu comes back with no failure pause.
step="Ctrl-C"
held_game
keys C-c
wait_for "the menu back" has_text '(Level Selection)'
! pane_history | grep -qF 'Press Enter to return to Lanzor.' || fail "the failure pause was shown"
no_engine || fail "DOSBox left running"
wait_for "nothing left in TMPDIR" emptied "$work/lanzor/tmp"
keys q
expect_exit 0

# SIGTERM and SIGHUP to Lanzor while DOS DOOM runs: it ends by the
# signal, and DOSBox and its temporary directory with it.
for sig in TERM HUP; do
    step="SIG$sig"
    run_lanzor 80 25 "$dir" "${lanzor_env[@]}"
    reach menu
    held_game
    kill -s "$sig" "$pid"
    expect_exit $((128 + $(kill -l "$sig")))
    no_engine || fail "DOSBox left running"
    [[ -z $(our_dosboxes) ]] || fail "DOSBox left running: $(our_dosboxes)"
    wait_for "nothing left in TMPDIR" emptied "$work/lanzor/tmp"
    launch_files_gone "$dir" || fail "launch files left"
done
rm "$dir/HOLD.TXT" "$dir/RECORD.TXT"
expect_eq "the DOOM directory at the end" "$(listing "$dir")" "$(<"$work/lanzor/before")"
echo "dos_doom e2e: ${#cases[@]} launches in DOSBox at once in $table_ms ms; what is missing; through Lanzor"
