#!/usr/bin/env bash
# A game that cannot be found, and one that fails: what the shell and the
# game printed stays on the terminal with Lanzor's line below it until Enter,
# then the same menu comes back. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/lib/tmux.sh" "$@"

dir=$work/doom
mkdir "$dir"
# No doom anywhere: a plain PATH, an empty DOOM directory, and the program
# copied alone, without its own doom beside it.
mkdir "$work/bin"
cp "$lanzor" "$work/bin/lanzor"
lanzor=$work/bin/lanzor
run_lanzor 80 25 "$dir" PATH=/usr/bin:/bin
wait_for "the title" has_text '< Press Any Key To Continue >'
keys Space
wait_for "the menu" has_text '(Level Selection)'
sleep 0.3
menu_text=$(screen)

step="doom not found"
keys Enter
wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
keys y
wait_for "the failure line" has_text 'ended with exit status 127.'
has_text 'doom: not found' || fail "the shell's own message was covered"
has_text 'Lanzor: "doom @lanzor.bat" ended with exit status 127.' || fail "the failure line"
has_text 'Press Enter to return to Lanzor.' || fail "the prompt"
expect_eq "cursor shown while waiting" "$(pane '#{cursor_flag}')" 1
# Keys other than Enter are only echoed: the menu stays away.
keys -l 'xyz'
sleep 0.3
has_text 'Press Enter to return to Lanzor.' || fail "a key other than Enter ended the wait"
keys Enter
wait_for "the menu back" screen_is "$menu_text"
[[ ! -e $dir/lanzor.bat ]] || fail "lanzor.bat left after the launch"

step="a game that fails"
printf '#!/bin/sh\necho "E_Init: no IWAD found" >&2\nexit 1\n' >"$dir/doom"
chmod +x "$dir/doom"
keys Enter
wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
keys y
wait_for "the failure line" has_text 'ended with exit status 1.'
has_text 'E_Init: no IWAD found' || fail "the game's own message was covered"
keys Enter
wait_for "the menu back" screen_is "$menu_text"

step="a game that ends well"
printf '#!/bin/sh\necho played > played.txt\n' >"$dir/doom"
keys Enter
wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
keys y
wait_for "the game to run" test -e "$dir/played.txt"
wait_for "the menu back at once" screen_is "$menu_text"

keys q
expect_exit 0
[[ -z "$(ls -A "$dir" | grep -v -e '^doom$' -e '^played.txt$')" ]] || fail "files left: $(ls -A "$dir")"
