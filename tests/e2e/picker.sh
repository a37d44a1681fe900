#!/usr/bin/env bash
# The WAD picker in a real 80x25 tmux pane: opened from External Wad, a list
# longer than its window scrolled both ways, slots filled, cleared and
# refilled, Esc back to the menu, then a launch whose stand-in game keeps its
# arguments and the response file. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/lib/tmux.sh" "$@"

# The DOOM directory: 25 WADs, a lower-case one, a short-named link to a
# long name with blanks, and names the picker leaves out.
expected=()
for ((k = 1; k <= 25; k++)); do
    printf -v name 'P%02d.WAD' "$k"
    : >"$work/$name"
    expected+=("$name")
done
: >"$work/low.wad"
: >"$work/a long named level.wad"
ln -s "a long named level.wad" "$work/SHORT.WAD"
expected+=(low.wad SHORT.WAD)
: >"$work/@ARGS.WAD"
: >"$work/.HIDDEN.WAD"
: >"$work/TWO W.WAD"
: >"$work/-WARP.WAD"
mkdir "$work/DIR.WAD"
cat >"$work/doom" <<'GAME'
#!/bin/sh
printf '%s\n' "$@" > args.txt
cat lanzor.bat > response.txt
GAME
chmod +x "$work/doom"

trim() { local s=$1; printf '%s' "${s%"${s##*[! ]}"}"; }
# Columns x1..x2 of screen row y, trailing blanks removed.
text_at() {
    local line
    line=$(row "$3")
    trim "${line:$(($1 - 1)):$(($2 - $1 + 1))}"
}
list_row() { text_at 3 16 $(($1 + 2)); }
box() { text_at 39 53 $(($1 + 2)); }
# Read afresh on every try, so wait_for can wait on them.
list_row_is() { [[ "$(list_row "$1")" == "$2" ]]; }
box_is() { [[ "$(box "$1")" == "$2" ]]; }

# The list rows whose names are drawn white on black (the highlight), or 0.
lit_rows() {
    local r name lit=()
    for ((r = 1; r <= 20; r++)); do
        name=$(list_row "$r")
        [[ -n $name ]] || continue
        cells_are $((r + 2)) 3 "$name" 15 0 && lit+=("$r")
    done
    echo "${lit[*]:-0}"
}
shows_lit() { [[ "$(lit_rows)" == "$1" ]]; }  # that row lit, and no other

run_lanzor 80 25 "$work" -u COMSPEC

wait_for "the title screen" has_text 'Press Any Key'
keys x
wait_for "the main menu" has_text '(Level Selection)'
wait_for "the cursor on the first option" cursor_at 6 4
keys Down Down Down Down Down Down Down Down Down Down
wait_for "the cursor on External Wad" cursor_at 6 21
keys Space
wait_for "the picker" has_text 'Press The Escape Key To Return To Lanzor'
wait_for "entry 1 highlighted" shows_lit 1
expect_eq "the cursor flag in the list" "$(pane '#{cursor_flag}')" 0

# The first 20 entries, then Down to the end: the list scrolls to entries 8 to 27.
e=("")
for ((r = 1; r <= 20; r++)); do e+=("$(list_row "$r")"); done
for ((k = 0; k < 30; k++)); do keys Down; done
wait_for "the last name highlighted on row 20" shows_lit 20
expect_eq "row 1 after scrolling" "$(list_row 1)" "${e[8]}"
for ((r = 14; r <= 20; r++)); do e+=("$(list_row "$r")"); done
listed=$(printf '%s\n' "${e[@]:1}" | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
expect_eq "the names listed" "$listed" "$want"

# Up to the top row, and once more: entry 7 comes back in at the top.
for ((k = 0; k < 19; k++)); do keys Up; done
wait_for "entry 8 highlighted on row 1" shows_lit 1
keys Up
wait_for "entry 7 inserted at the top" list_row_is 1 "${e[7]}"
expect_eq "row 20 after the insert" "$(list_row 20)" "${e[26]}"
wait_for "entry 7 highlighted" shows_lit 1

# Entries 7, 8, 9 into slots 1-3; slot 2 cleared; entry 13 refills it.
keys Space Down Space Down Space
wait_for "three slots filled" box_is 3 "${e[9]}"
expect_eq "slot 1" "$(box 1)" "${e[7]}"
expect_eq "slot 2" "$(box 2)" "${e[8]}"
keys Right
wait_for "the slot column" cursor_at 39 5
expect_eq "the cursor flag in the slot column" "$(pane '#{cursor_flag}')" 1
keys Up Space
wait_for "slot 2 cleared" box_is 2 ""
wait_for "the cursor back on slot 2" cursor_at 39 4
keys Left Down Down Down Down Down Space
wait_for "slot 2 refilled" box_is 2 "${e[13]}"
expect_eq "slot 1 kept" "$(box 1)" "${e[7]}"
expect_eq "slot 3 kept" "$(box 3)" "${e[9]}"

keys Escape
wait_for "the main menu back" has_text '(Level Selection)'
wait_for "the cursor on External Wad" cursor_at 6 21
has_text 'Press The Escape Key' && fail "the picker is still on the screen"

# The launch passes exactly the chosen files, in slot order.
keys Enter
wait_for "the confirmation" has_text 'Play DooM With These Options? Y/N:'
keys Y
wait_for "the game to run" test -s "$work/response.txt"
wait_for "the menu after the game" has_text '(Level Selection)'
expect_eq "the response file" "$(cat "$work/response.txt")" "  -file ${e[7]} ${e[13]} ${e[9]}"
expect_eq "the game's arguments" "$(cat "$work/args.txt")" "@lanzor.bat"
[[ ! -e "$work/lanzor.bat" ]] || fail "lanzor.bat left behind"

keys q
expect_exit 0
echo "picker e2e: ok"
