#!/usr/bin/env bash
# The real binary's terminal made smaller than 80x25 and then 80x25 again, on
# each screen and while a game runs: the screen must come back exactly as it
# was, colours and cursor included, and the next key must do what it does.
# $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

make_stand_ins "$work"
: >"$work/E1NEW.WAD"
: >"$work/sounds.wad"
on_fail() { stop_child; }

size_is() { [[ "$(pane '#{pane_width}x#{pane_height}')" == "$1" ]]; }
resize() {  # cols rows
    tm resize-window -t t -x "$1" -y "$2"
    wait_for "the pane at $1x$2" size_is "$1x$2"
}
# The whole notice, broken at blanks on a narrow terminal, with its size.
notice_for() {
    size_is "$1" || return 1
    local text
    text=$(screen | sed 's/ *$//' | tr '\n' ' ' | sed 's/  *$//; s/  */ /g')
    [[ $text == "Lanzor needs a terminal of at least 80x25; this one is $1." ]]
}
# The title's logo keeps changing colour: its text must hold, and the cursor
# stay hidden (where it stands then depends on the last roll of the logo).
title_picture() { screen && pane '#{cursor_flag}'; }
shows_title() { [[ "$(title_picture)" == "$1" ]]; }

# screen, then the size it is shrunk to
cases=(
    "title 60x20"
    "menu 79x25"
    "menu-typed-at 70x20"
    "field 80x24"
    "dialog 40x10"
    "picker 79x24"
    "game 60x20"
    "game-ends-small 70x22"
)
restored=0
for c in "${cases[@]}"; do
    read -r screen small <<<"$c"
    step="$screen at $small and back"
    child=
    run_lanzor 80 25 "$work"
    case $screen in
        title)
            reach title
            before=$(title_picture)
            ;;
        dialog | game | game-ends-small)
            reach menu
            wait_for "a still menu" holds_still
            menu=$held
            keys Enter
            wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
            if [[ $screen == dialog ]]; then
                wait_for "a still dialog" holds_still
                before=$held
            else
                keys y
                wait_for "the game running" test -s "$log/doom.pid"
                child=$(child_pid doom)
                before=$menu
            fi
            ;;
        *)
            reach "${screen%-typed-at}"
            wait_for "a still screen" holds_still
            before=$held
            ;;
    esac

    resize "${small%x*}" "${small#*x}"
    if [[ $screen == game* ]]; then
        # The game owns the terminal: the launcher draws nothing meanwhile.
        if [[ $screen == game-ends-small ]]; then
            release_child
            wait_for "the game to end" child_ended
            wait_for "the too-small notice after the game" notice_for "$small"
        fi
    else
        wait_for "the too-small notice" notice_for "$small"
    fi
    if [[ $screen == *-typed-at ]]; then
        # Keys behind the notice act on nothing: no move, no box, no game.
        keys Down Down Enter y
        sleep 0.3
    fi
    resize 80 25
    if [[ $screen == title ]]; then
        wait_for "the title as it was" shows_title "$before"
    else
        [[ $screen != game ]] || release_child
        wait_for "the screen as it was" shows_picture "$before"
    fi
    restored=$((restored + 1))

    # The next key does what it should there.
    case $screen in
        title)
            keys x
            wait_for "the main menu" has_text '(Level Selection)'
            ;;
        menu* | game*)
            [[ ! -e $log/doom.pid || -n $child ]] || fail "a key typed at the notice started the game"
            [[ -z $child ]] || launch_files_gone "$work" || fail "launch files left: $(ls "$work")"
            keys Space
            wait_for "Knee Deep In The Dead selected" cells_are 4 6 "√" 10 7
            ;;
        field)
            keys 5 0
            wait_for "the cursor back on Turbo" cursor_at 6 17
            expect_cells 17 22 "150" 15 0
            ;;
        dialog)
            keys n
            wait_for "the menu as before the dialog" shows_picture "$menu"
            ;;
        picker)
            first=$(span 3 16 3)
            [[ -n $first ]] || fail "the picker lists nothing"
            keys Space
            wait_for "the first entry in slot 1" span_is 39 53 3 "$first"
            keys Escape
            wait_for "the menu back" has_text '(Level Selection)'
            ;;
    esac
    keys q
    expect_exit 0
done
echo "resize: $restored of ${#cases[@]} screens came back exactly and went on working"
