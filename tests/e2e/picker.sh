#!/usr/bin/env bash
# The WAD picker in a real 80x25 tmux pane: opened from External Wad, a list
# longer than its window scrolled both ways, slots filled, cleared and
# refilled, Esc back to the menu, then a launch whose stand-in game keeps its
# arguments and the response file. $1 is the lanzor binary.
set -euo pipefail
lanzor=$(realpath "$1")
[[ -x "$lanzor" ]] || { echo "FAIL: no program at $1" >&2; exit 1; }
if ! command -v tmux >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq tmux >/dev/null
fi
export LC_ALL=C.UTF-8

sock="lanzor-e2e-picker-$$"
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null || true
      rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"; rm -rf "$work"' EXIT
printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"

# The DOOM directory: 25 WADs, a lower-case one, a short-named link to a
# long-named one, and names the picker leaves out.
expected=()
for ((k = 1; k <= 25; k++)); do
    printf -v name 'P%02d.WAD' "$k"
    : >"$work/$name"
    expected+=("$name")
done
: >"$work/low.wad"
: >"$work/a-long-named-level.wad"
ln -s a-long-named-level.wad "$work/SHORT.WAD"
expected+=(low.wad SHORT.WAD)
: >"$work/LONGNAME12.WAD"
: >"$work/.HIDDEN.WAD"
: >"$work/TWO W.WAD"
: >"$work/-WARP.WAD"
mkdir "$work/DIR.WAD"
cat >"$work/doom" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" > args.txt
cat lanzor.bat > response.txt
EOF
chmod +x "$work/doom"

tm() { tmux -L "$sock" "$@"; }
screen() { tm capture-pane -p -t t; }
fail() {
    echo "FAIL: $*" >&2
    screen >&2 || true
    exit 1
}
wait_for() {  # what, then a command that succeeds once it holds
    local what=$1 i
    shift
    for ((i = 0; i < 100; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    fail "timed out waiting for: $what"
}
has_text() { screen | grep -qF -- "$1"; }
cursor_at() { [[ "$(tm display -p -t t '#{cursor_x},#{cursor_y}')" == "$(($1 - 1)),$(($2 - 1))" ]]; }
ended() { [[ -s "$work/status" ]]; }
expect_eq() {  # what got want
    [[ "$2" == "$3" ]] || fail "$1: got [$2], want [$3]"
}
trim() { local s=$1; printf '%s' "${s%"${s##*[! ]}"}"; }
# Columns x1..x2 of screen row y, trailing blanks removed.
text_at() {
    local line
    line=$(screen | sed -n "${3}p")
    trim "${line:$(($1 - 1)):$(($2 - $1 + 1))}"
}
list_row() { text_at 3 16 $(($1 + 2)); }
box() { text_at 39 53 $(($1 + 2)); }

# The list row whose name is drawn white (the highlight), or 0: the last
# foreground code before the name on the pane's row, read from its SGR codes.
lit_row() {
    local r name line head seg white
    for ((r = 1; r <= 20; r++)); do
        name=$(list_row "$r")
        [[ -n $name ]] || continue
        line=$(tm capture-pane -p -e -t t -S $((r + 1)) -E $((r + 1)))
        head=${line%%"$name"*}
        white=0
        while [[ $head == *$'\e['* ]]; do
            head=${head#*$'\e['}
            seg=";${head%%m*};"
            case $seg in
                *";97;"* | *";1;37;"* | *";38;5;15;"*) white=1 ;;
                *";3"[0-9]";"* | *";9"[0-7]";"* | *";38;"* | ";0;" | ";;") white=0 ;;
            esac
        done
        if ((white)); then
            echo "$r"
            return
        fi
    done
    echo 0
}
shows_lit() { [[ "$(lit_row)" == "$1" ]]; }

# The exit status is kept by a shell of our own: tmux 3.3a at times leaves
# the ended program unreaped, and the pane never reads dead.
tm -u -f "$work/tmux.conf" new-session -d -s t -x 80 -y 25 -c "$work" \
    "env -u COMSPEC $(printf %q "$lanzor"); echo \$? > $(printf %q "$work/status")"
[[ "$(tm display -p -t t '#{pane_width}x#{pane_height}')" == "80x25" ]] || fail "pane is not 80x25"

wait_for "the title screen" has_text 'Press Any Key'
tm send-keys -t t x
wait_for "the main menu" has_text '(Level Selection)'
wait_for "the cursor on the first option" cursor_at 6 4
tm send-keys -t t Down Down Down Down Down Down Down Down Down Down
wait_for "the cursor on External Wad" cursor_at 6 21
tm send-keys -t t Space
wait_for "the picker" has_text 'Press The Escape Key To Return To Lanzor'
wait_for "entry 1 highlighted" shows_lit 1
[[ "$(tm display -p -t t '#{cursor_flag}')" == 0 ]] || fail "the cursor shows in the list"

# The first 20 entries, then Down to the end: the list scrolls to entries 8 to 27.
e=("")
for ((r = 1; r <= 20; r++)); do e+=("$(list_row "$r")"); done
for ((k = 0; k < 30; k++)); do tm send-keys -t t Down; done
wait_for "the last name highlighted on row 20" shows_lit 20
expect_eq "row 1 after scrolling" "$(list_row 1)" "${e[8]}"
for ((r = 14; r <= 20; r++)); do e+=("$(list_row "$r")"); done
listed=$(printf '%s\n' "${e[@]:1}" | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
expect_eq "the names listed" "$listed" "$want"

# Up to the top row, and once more: entry 7 comes back in at the top.
for ((k = 0; k < 19; k++)); do tm send-keys -t t Up; done
wait_for "entry 8 highlighted on row 1" shows_lit 1
tm send-keys -t t Up
wait_for "entry 7 inserted at the top" test "$(list_row 1)" == "${e[7]}"
expect_eq "row 20 after the insert" "$(list_row 20)" "${e[26]}"
wait_for "entry 7 highlighted" shows_lit 1

# Entries 7, 8, 9 into slots 1-3; slot 2 cleared; entry 13 refills it.
tm send-keys -t t Space Down Space Down Space
wait_for "three slots filled" test "$(box 3)" == "${e[9]}"
expect_eq "slot 1" "$(box 1)" "${e[7]}"
expect_eq "slot 2" "$(box 2)" "${e[8]}"
tm send-keys -t t Right
wait_for "the slot column" cursor_at 39 5
[[ "$(tm display -p -t t '#{cursor_flag}')" == 1 ]] || fail "no cursor in the slot column"
tm send-keys -t t Up Space
wait_for "slot 2 cleared" test -z "$(box 2)"
wait_for "the cursor back on slot 2" cursor_at 39 4
tm send-keys -t t Left Down Down Down Down Down Space
wait_for "slot 2 refilled" test "$(box 2)" == "${e[13]}"
expect_eq "slot 1 kept" "$(box 1)" "${e[7]}"
expect_eq "slot 3 kept" "$(box 3)" "${e[9]}"

tm send-keys -t t Escape
wait_for "the main menu back" has_text '(Level Selection)'
wait_for "the cursor on External Wad" cursor_at 6 21
has_text 'Press The Escape Key' && fail "the picker is still on the screen"

# The launch passes exactly the chosen files, in slot order.
tm send-keys -t t Enter
wait_for "the confirmation" has_text 'Play DooM With These Options? Y/N:'
tm send-keys -t t Y
wait_for "the game to run" test -s "$work/response.txt"
wait_for "the menu after the game" has_text '(Level Selection)'
expect_eq "the response file" "$(cat "$work/response.txt")" "  -file ${e[7]} ${e[13]} ${e[9]}"
expect_eq "the game's arguments" "$(cat "$work/args.txt")" "@lanzor.bat"
[[ ! -e "$work/lanzor.bat" ]] || fail "lanzor.bat left behind"

tm send-keys -t t q
wait_for "the program to end" ended
expect_eq "exit status" "$(cat "$work/status")" 0
echo "picker e2e: ok"
