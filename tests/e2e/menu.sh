#!/usr/bin/env bash
# The main menu in a real 80x25 tmux pane: a few options toggled and a digit
# field typed, then the colours read back from the terminal. $1 is the lanzor
# binary.
set -euo pipefail
lanzor=$(realpath "$1")
[[ -x "$lanzor" ]] || { echo "FAIL: no program at $1" >&2; exit 1; }
if ! command -v tmux >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq tmux >/dev/null
fi
export LC_ALL=C.UTF-8

sock="lanzor-e2e-menu-$$"
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null || true
      rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"; rm -rf "$work"' EXIT
printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"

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

# DOS colour number -> the ANSI colour index the terminal shows it as.
dos2ansi=(0 4 2 6 1 5 3 7 8 12 10 14 9 13 11 15)

# Reads row y back with its SGR colours into ch[x], fg[x], bg[x] (1-based x,
# ANSI colour indexes, -1 for the terminal's default). Bold on a dark colour
# counts as its bright form, for terminals with eight colours.
read_row() {
    local line i=0 col=1 f=-1 b=-1 bold=0 c params k p
    line=$(tm capture-pane -p -e -t t -S $(($1 - 1)) -E $(($1 - 1)))
    ch=() fg=() bg=()
    while ((i < ${#line})); do
        c=${line:i:1}
        if [[ $c == $'\e' ]]; then
            params=${line:i+2}
            params=${params%%m*}
            i=$((i + 3 + ${#params}))
            IFS=';' read -ra ps <<<"$params"
            ((${#ps[@]})) || ps=(0)
            for ((k = 0; k < ${#ps[@]}; k++)); do
                p=${ps[k]:-0}
                case $p in
                    0) f=-1 b=-1 bold=0 ;;
                    1) bold=1 ;;
                    22) bold=0 ;;
                    3[0-7]) f=$((p - 30)) ;;
                    9[0-7]) f=$((p - 82)) ;;
                    39) f=-1 ;;
                    4[0-7]) b=$((p - 40)) ;;
                    10[0-7]) b=$((p - 92)) ;;
                    49) b=-1 ;;
                    38 | 48)
                        if [[ ${ps[k + 1]:-} == 5 ]]; then
                            [[ $p == 38 ]] && f=${ps[k + 2]} || b=${ps[k + 2]}
                            k=$((k + 2))
                        fi
                        ;;
                esac
            done
            continue
        fi
        ch[col]=$c
        fg[col]=$f
        ((bold && f >= 0 && f < 8)) && fg[col]=$((f + 8))
        bg[col]=$b
        col=$((col + 1))
        i=$((i + 1))
    done
}

# cells_are y x1 text fg bg: the run of text from (x1,y), in DOS colours;
# on a mismatch `why` says where.
cells_are() {
    local y=$1 x=$2 text=$3 want_fg=${dos2ansi[$4]} want_bg=${dos2ansi[$5]} k at
    read_row "$y"
    for ((k = 0; k < ${#text}; k++)); do
        at=$((x + k))
        if [[ "${ch[at]:-}" != "${text:k:1}" || "${fg[at]:-}" != "$want_fg" || "${bg[at]:-}" != "$want_bg" ]]; then
            why="cell ($at,$y): got [${ch[at]:-}] fg ${fg[at]:-none} bg ${bg[at]:-none}, want [${text:k:1}] fg $want_fg bg $want_bg"
            return 1
        fi
    done
}
expect_cells() { cells_are "$@" || fail "$why"; }
ended() { [[ -s "$work/status" ]]; }

# A shell of our own reaps the program and keeps its exit status: tmux may
# show the pane dead before it knows the status.
tm -u -f "$work/tmux.conf" new-session -d -s t -x 80 -y 25 -c "$work" \
    "$(printf %q "$lanzor"); echo \$? >$(printf %q "$work/status")"
[[ "$(tm display -p -t t '#{pane_width}x#{pane_height}')" == "80x25" ]] || fail "pane is not 80x25"

# Past the title screen to the menu: any key once the program reads keys.
wait_for "the title screen" has_text 'Press Any Key'
tm send-keys -t t x
wait_for "the main menu" has_text '(Level Selection)'
wait_for "the cursor on Knee Deep In The Dead" cursor_at 6 4

# As drawn: a panel edge, a caption, a label and an unselected mark.
expect_cells 2 2 "▄▄▄▄▄▄▄▄" 15 0
expect_cells 2 10 "▄" 7 0
expect_cells 1 15 "(" 8 0
expect_cells 1 16 "L" 7 0
expect_cells 1 17 "evel" 15 0
expect_cells 4 5 "[" 8 7
expect_cells 4 6 "√" 12 7
expect_cells 4 13 "[" 5 0
expect_cells 4 14 "Knee" 13 0

# Episode 1, then Hurt Me Plenty, then Turbo with 0 8 0.
tm send-keys -t t Space Right Down Down Space Left Down Down Down Down Space
wait_for "the turbo field" cursor_at 22 17
tm send-keys -t t 0 8 0
wait_for "the cursor back on Turbo" cursor_at 6 17

expect_cells 4 6 "√" 10 7
expect_cells 6 44 "√" 10 7
expect_cells 17 6 "√" 10 7
expect_cells 17 22 "080" 15 0
expect_cells 17 21 "[" 5 0
expect_cells 17 25 "]" 5 0
expect_cells 5 6 "√" 12 7
expect_cells 4 44 "√" 12 7

# Shores Of Hell takes the episode over from Knee Deep In The Dead.
tm send-keys -t t Up Up Up Up Up Space
wait_for "Shores Of Hell selected" cells_are 5 6 "√" 10 7
cursor_at 6 5 || fail "cursor not on Shores Of Hell"
expect_cells 4 6 "√" 12 7

tm send-keys -t t q
wait_for "the program to end" ended
[[ "$(<"$work/status")" == 0 ]] || fail "exit status $(<"$work/status"), not 0"
echo "menu e2e: ok"
