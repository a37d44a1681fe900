#!/usr/bin/env bash
# Three launches of the real Chocolate Doom engine from one run of Lanzor in an
# 80x25 tmux pane: options picked with the keys, confirmed, the engine's own
# output read for what arrived, and the menu checked after each game. The
# DOOM directory's doom runs the engine headless on a timed demo, which ends
# by itself; its sersetup is a stand-in that records its command line and
# starts doom as the real one does. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"
real_engine_dir
cp "$fixtures/sersetup" "$dir/sersetup"
# Two empty PWADs for the picker to list.
for wad in e1new.wad sounds.wad; do
    printf 'PWAD\000\000\000\000\014\000\000\000' >"$dir/$wad"
done

on_fail() { [[ ! -f $dir/engine.txt ]] || grep -E 'response|Development|turbo|adding|startskill' "$dir/engine.txt"; }

# The check mark of option (x,y): light green when selected, light red when not.
mark_is() { cells_are "$2" "$1" "√" "$([[ $3 == on ]] && echo 10 || echo 12)" 7; }
expect_marks() {  # on|off then x,y pairs
    local state=$1 xy
    shift
    for xy; do mark_is "${xy%,*}" "${xy#*,}" "$state" || fail "mark at ($xy) is not $state: $why"; done
}
engine_says() { grep -qxF -- "$1" "$dir/engine.txt" || fail "the engine did not print: $1"; }
engine_silent() { ! grep -qF -- "$1" "$dir/engine.txt" || fail "the engine printed: $1"; }

# Enter, Y, then the game runs and the menu comes back on cell (x,y).
launch() {
    local x=$1 y=$2
    rm -f "$dir/engine.txt" "$log/sersetup.args" "$dir/lanzor.seen" "$dir/tty.txt"
    keys Enter
    wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    keys y
    wait_for "the game to end" test -f "$dir/engine.txt"
    wait_for "the menu back" cursor_at "$x" "$y"
    wait_for "the menu repainted" has_text '(Level Selection)'
    ! has_text 'Play DooM' || fail "the dialog is still shown"
    [[ ! -e $dir/lanzor.bat && ! -e $dir/lanzor2.bat ]] || fail "launch files left behind"
    engine_says "Found response file lanzor.bat!"
    [[ "$(tr '\n' ' ' <"$dir/tty.txt")" == "isig icanon echo " ]] ||
        fail "the game got the terminal as: $(tr '\n' ' ' <"$dir/tty.txt")"
}

run_lanzor 80 25 "$dir"
reach menu

# 1: Shores Of Hell, Ultra Violent, Turbo 150, Deathmatch v2.0, two WADs.
keys Down Space Right Down Down Space Down Right Down Down Down Space
wait_for "the turbo field" cursor_at 22 17
keys 1 5 0
wait_for "the cursor back on Turbo" cursor_at 6 17
keys Right Down Down Down Down Down Space Left Up Space
wait_for "the WAD picker" has_text 'sounds.wad'
keys Space Down Space Escape
wait_for "the menu after the picker" cursor_at 6 21
launch 6 21
engine_says "turbo scale: 150%"
engine_says " adding e1new.wad"
engine_says " adding sounds.wad"
engine_says "startskill 3  deathmatch: 2  startmap: 1  startepisode: 2"
engine_silent "Development mode ON."
[[ "$(cat "$dir/lanzor.seen")" =~ ^"  -episode 2 -skill 4 -turbo 150 -altdeath -file "(e1new.wad\ sounds.wad|sounds.wad\ e1new.wad)$ ]] ||
    fail "response file: [$(cat "$dir/lanzor.seen")]"
expect_marks on 6,5 44,7 6,17 44,22 6,21
expect_marks off 6,4 44,6 6,19 44,21
row 17 | grep -qF '150' || fail "the turbo field lost its digits"

# 2: Warp 1 3 (Development Mode with it), Turbo cleared, Knee Deep In The
# Dead, Hurt Me Plenty, Deathmatch; the WADs stay chosen.
keys Up Space
wait_for "the warp field" cursor_at 22 20
keys 1 3
wait_for "the cursor back on Warp" cursor_at 6 20
keys Up Up Up Space Up Up Up Up Up Up Space Right Down Down Space
keys Down Down Down Down Down Down Down Down Space
wait_for "Deathmatch selected" mark_is 44 21 on
launch 44 21
engine_says "Development mode ON."
engine_says " adding e1new.wad"
engine_says " adding sounds.wad"
engine_says "startskill 2  deathmatch: 1  startmap: 3  startepisode: 1"
engine_silent "turbo scale:"
expect_marks on 6,4 44,6 6,19 6,20 44,21 6,21
expect_marks off 6,5 44,7 6,17 44,22

# 3: All Ready Connected on Com Port 2: the batch file's sersetup, then the
# same game.
keys Up Up Up Up Up Space
wait_for "the port field" cursor_at 64 16
keys 2
wait_for "the cursor back on Com Port" cursor_at 44 16
keys Down Down Down Space
wait_for "All Ready Connected selected" mark_is 44 19 on
launch 44 19
expect_eq "sersetup's command line" "$(cat "$log/sersetup.args")" "-com2 @lanzor.bat"
engine_says "startskill 2  deathmatch: 1  startmap: 3  startepisode: 1"

keys q
expect_exit 0
[[ ! -e $dir/lanzor.bat && ! -e $dir/lanzor2.bat ]] || fail "launch files left behind"
echo "engine e2e: ok"
