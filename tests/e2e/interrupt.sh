#!/usr/bin/env bash
# Ctrl-C and Ctrl-Z typed into the real binary's pane. On a screen of its
# own, Ctrl-C ends it with the terminal's modes as they were, the cursor
# shown and no launch file left. While a game (plain or serial) or the shell
# runs, Ctrl-C reaches only that child: it ends, the menu comes back as it
# was with every choice kept, and the next launch gets the same response
# file. Ctrl-Z during a game stops the game and the launcher as one job,
# and fg brings both back. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

make_stand_ins "$work"
: >"$work/E1NEW.WAD"
on_fail() { stop_child; }
stopped() { [[ "$(ps -o stat= -p "$1")" == T* ]]; }
not_stopped() { alive "$1" && ! stopped "$1"; }

# 1. Ctrl-C on each screen of the launcher's own.
screens=(title menu field dialog picker)
for screen in "${screens[@]}"; do
    step="Ctrl-C on $screen"
    run_lanzor 80 25 "$work"
    reach "$screen"
    keys C-c
    expect_exit 130
    cursor_visible || fail "cursor hidden"
    launch_files_gone "$work" || fail "launch files left: $(ls "$work")"
done

# Episode 1 and Turbo 150 chosen, then All Ready Connected for a serial game;
# the menu, as it stands then, is left in $menu.
choose() {  # game|serial|shell
    reach menu
    keys Space Down Down Down Down Down Down
    wait_for "the cursor on Turbo" cursor_at 6 17
    keys Space 1 5 0
    wait_for "the cursor back on Turbo" cursor_at 6 17
    if [[ $1 == serial ]]; then
        keys Up Up Up Up Up Up Right Down Down Down Down Down Down Down Down Space
        wait_for "All Ready Connected selected" cells_are 19 44 "√" 10 7
    fi
    wait_for "a still menu" holds_still
    menu=$held
}
start_child() {  # game|serial|shell
    clear_log
    if [[ $1 == shell ]]; then
        keys d
        wait_for "the shell running" test -s "$log/shell.pid"
        child=$(child_pid shell)
    else
        keys Enter
        wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
        keys y
        wait_for "the game running" test -s "$log/doom.pid"
        child=$(child_pid doom)
    fi
}
back_at_menu() {
    wait_for "the menu as it was" shows_picture "$menu"
    launch_files_gone "$work" || fail "launch files left: $(ls "$work")"
    alive "$pid" || fail "lanzor has ended"
}

# 2. Ctrl-C while a child runs.
interrupted=0
# Ctrl-\ too, during a game: its monitor ends as the game did, with no
# failure to show.
for c in "game C-c" "serial C-c" "shell C-c" 'game C-\'; do
    read -r what key <<<"$c"
    step="$key during the $what"
    run_lanzor 80 25 "$work" SHELL="$stand_in_shell"
    choose "$what"
    start_child "$what"
    [[ $what == shell ]] || response=$(cat "$log/doom.response")
    keys "$key"
    wait_for "the $what ($child) to end" child_ended
    back_at_menu
    interrupted=$((interrupted + 1))
    if [[ $what != shell ]]; then
        # The choices are all there: a second launch gets the same file.
        [[ $response == *" -turbo 150"* ]] || fail "first response file: [$response]"
        start_child "$what"
        expect_eq "second response file" "$(cat "$log/doom.response")" "$response"
        [[ $what == game ]] || expect_eq "sersetup's command line" "$(cat "$log/sersetup.args")" "-com1 @lanzor.bat"
        release_child
        wait_for "the $what to end" child_ended
        back_at_menu
    fi
    keys q
    expect_exit 0
done

# 3. Ctrl-Z while a game runs: the game and the launcher stop; fg resumes
# both, and the game's end brings the menu back.
step="Ctrl-Z during the game"
run_lanzor 80 25 "$work"
choose game
start_child game
keys C-z
wait_for "the launcher stopped" stopped "$pid"
# The stand-in's shell may be caught in vfork, in state D behind its stopped
# child, rather than T.
wait_for "the game stopped" game_stopped "$child"
resume_job
wait_for "the launcher going on" not_stopped "$pid"
wait_for "the game going on" not_stopped "$child"
release_child
wait_for "the game to end" child_ended
back_at_menu
keys q
expect_exit 0

echo "interrupt: Ctrl-C ended ${#screens[@]} screens cleanly; $interrupted children interrupted, the menu kept; Ctrl-Z around a game"
