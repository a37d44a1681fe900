#!/usr/bin/env bash
# The platform's own doom, found where the user has none: an empty DOOM
# directory and a search path whose only doom is Debian's /usr/games/doom.
# It runs the engine LANZOR_ENGINE pins, Chocolate Doom (headless: SDL's
# dummy drivers), with Freedoom Phase 1, so the menu's episode and warp
# arrive; with a DOOM.WAD in the DOOM directory it runs that one. The engine is the command processor's own
# child and dies with it. Without a display the reason is shown at once and
# no engine starts. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"
[[ -x /usr/games/chocolate-doom && -f /usr/share/games/doom/freedoom1.wad ]] || need_packages chocolate-doom freedoom

dir=$work/doom
home=$work/home
mkdir "$dir" "$home"
path=/usr/local/bin:/usr/bin:/bin:/usr/games
[[ $(PATH=$path command -v doom) == /usr/games/doom ]] || fail "a doom other than Debian's is on $path"
on_fail() { pane_history | grep -E '^(doom|Lanzor|startskill| adding)' || true; }

# Enter, Y, and the engine runs: sets $game to its pid.
launch() {
    keys Enter
    wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    keys y
    wait_for "the engine running" one_engine
    game=${engines[0]}
}
# After the game has been ended: the pause, Enter, the menu, no launch files.
back_to_menu() {
    wait_for "the pause after the game" has_text 'Press Enter to return to Lanzor.'
    has_text 'Lanzor: "doom @lanzor.bat" was ended by signal 9 (Killed).' || fail "the pause's line"
    keys Enter
    wait_for "the menu back" has_text '(Level Selection)'
    launch_files_gone "$dir" || fail "launch files left behind"
}

step="freedoom1.wad"
run_lanzor 80 25 "$dir" HOME="$home" PATH="$path" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
reach menu
# Shores Of Hell, Ultra Violent, Warp 2 4.
keys Down Space Right Down Down Space Down Right Down Down Down Down Down Down Space
wait_for "the warp field" cursor_at 22 20
keys 2 4
wait_for "the cursor back on Warp" cursor_at 6 20
launch
wait_for "the engine's start line" history_has "startskill 3  deathmatch: 0  startmap: 4  startepisode: 2"
history_has " adding /usr/share/games/doom/freedoom1.wad" || fail "freedoom1.wad was not loaded"
# Exec'd all the way: the engine's parent is the command processor, whose
# parent is Lanzor's monitor of the game's terminal.
processor=$(ps -o ppid= -p "$game" | tr -d ' ')
monitor=$(ps -o ppid= -p "$processor" | tr -d ' ')
expect_eq "the monitor's parent" "$(ps -o ppid= -p "$monitor" | tr -d ' ')" "$pid"
expect_eq "the command processor" "$(ps -o args= -p "$processor")" "/bin/sh -c doom @lanzor.bat"
# The command processor killed alone takes the engine with it.
kill -KILL "$processor"
wait_for "the engine to die with the command processor" no_engine
back_to_menu

step="DOOM.WAD"
ln -s /usr/share/games/doom/freedoom1.wad "$dir/DOOM.WAD"
ln -s /usr/share/games/doom/freedoom1.wad "$dir/doom1.wad"
tm clear-history -t t
launch
wait_for "the engine's start line" history_has "startskill 3  deathmatch: 0  startmap: 4  startepisode: 2"
history_has " adding DOOM.WAD" || fail "DOOM.WAD was not loaded"
! pane_history | grep -q 'freedoom1\|doom1.wad' || fail "another IWAD was loaded"
kill -KILL "$game"
wait_for "the engine ended" no_engine
back_to_menu
keys q
expect_exit 0

step="no display"
run_lanzor 80 25 "$dir" -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$home" PATH="$path"
reach dialog
keys y
start=$(date +%s%N)
wait_tenths=20
wait_for "the reason within two seconds" has_text 'Lanzor: "doom @lanzor.bat" ended with exit status 1.'
shown_ms=$((($(date +%s%N) - start) / 1000000))
has_text 'doom: no display (no DISPLAY or WAYLAND_DISPLAY, and not the Linux console)' || fail "the reason"
no_engine || fail "an engine started: ${engines[*]}"
keys Enter
wait_for "the menu back" has_text '(Level Selection)'
launch_files_gone "$dir" || fail "launch files left behind"
keys q
expect_exit 0
echo "own_doom e2e: ok (no display said so in $shown_ms ms)"
