#!/usr/bin/env bash
# Three launches of the real Chocolate Doom engine from one run of Lanzor in an
# 80x25 tmux pane: options picked with the keys, confirmed, the engine's own
# output read for what arrived, and the menu checked after each game. The
# DOOM directory's doom runs the engine headless on a timed demo, which ends
# by itself; its sersetup is a stand-in that records its command line and
# starts doom as the real one does. $1 is the lanzor binary.
set -euo pipefail
lanzor=$(realpath "$1")
[[ -x "$lanzor" ]] || { echo "FAIL: no program at $1" >&2; exit 1; }
engine=/usr/games/chocolate-doom
iwad=/usr/share/games/doom/freedoom1.wad
if ! command -v tmux >/dev/null || [[ ! -x $engine || ! -f $iwad ]]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq tmux chocolate-doom freedoom >/dev/null
fi
export LC_ALL=C.UTF-8

sock="lanzor-e2e-engine-$$"
work=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null || true
      rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"; rm -rf "$work"' EXIT
printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"

dir=$work/doom
mkdir -p "$dir"
cat >"$dir/doom" <<EOF
#!/bin/sh
cat lanzor.bat > lanzor.seen
stty -a < /dev/tty | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|isig)' > tty.txt
HOME="\$PWD/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \\
    $engine "\$@" -iwad $iwad -nosound -nogui -timedemo demo1 -nodraw > engine.out 2>&1
mv engine.out engine.txt
EOF
cat >"$dir/sersetup" <<'EOF'
#!/bin/sh
echo "sersetup $*" > sersetup.txt
for arg; do last=$arg; done
exec doom "$last"
EOF
chmod +x "$dir/doom" "$dir/sersetup"
# Two empty PWADs for the picker to list.
for wad in e1new.wad sounds.wad; do
    printf 'PWAD\000\000\000\000\014\000\000\000' >"$dir/$wad"
done

tm() { tmux -L "$sock" "$@"; }
screen() { tm capture-pane -p -t t; }
fail() {
    echo "FAIL: $*" >&2
    screen >&2 || true
    [[ -f $dir/engine.txt ]] && grep -E 'response|Development|turbo|adding|startskill' "$dir/engine.txt" >&2
    exit 1
}
wait_for() {  # what, then a command that succeeds once it holds
    local what=$1 i
    shift
    for ((i = 0; i < 150; i++)); do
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
# The check mark of option (x,y): light green when selected, light red when not.
mark_is() { cells_are "$2" "$1" "√" "$([[ $3 == on ]] && echo 10 || echo 12)" 7; }
expect_marks() {  # on|off then x,y pairs
    local state=$1 xy
    shift
    for xy; do mark_is "${xy%,*}" "${xy#*,}" "$state" || fail "mark at ($xy) is not $state: $why"; done
}
engine_says() { grep -qxF -- "$1" "$dir/engine.txt" || fail "the engine did not print: $1"; }
engine_silent() { ! grep -qF -- "$1" "$dir/engine.txt" || fail "the engine printed: $1"; }
keys() { tm send-keys -t t "$@"; }

# Enter, Y, then the game runs and the menu comes back on cell (x,y).
launch() {
    local x=$1 y=$2
    rm -f "$dir/engine.txt" "$dir/sersetup.txt" "$dir/lanzor.seen" "$dir/tty.txt"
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

# The exit status comes through a wrapper: tmux can leave the ended program
# unreaped for a long while, with its status unknown.
tm -u -f "$work/tmux.conf" new-session -d -s t -x 80 -y 25 -c "$dir" \
    sh -c '"$0"; echo $? > "$1"' "$lanzor" "$work/status"
wait_for "the title screen" has_text 'Press Any Key'
keys x
wait_for "the main menu" has_text '(Level Selection)'
wait_for "the cursor on Knee Deep In The Dead" cursor_at 6 4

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
screen | sed -n 17p | grep -qF '150' || fail "the turbo field lost its digits"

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
[[ "$(cat "$dir/sersetup.txt")" == "sersetup -com2 @lanzor.bat" ]] || fail "sersetup got: $(cat "$dir/sersetup.txt")"
engine_says "startskill 2  deathmatch: 1  startmap: 3  startepisode: 1"

keys q
wait_for "the program to end" test -s "$work/status"
[[ "$(cat "$work/status")" == 0 ]] || fail "exit status $(cat "$work/status"), not 0"
[[ ! -e $dir/lanzor.bat && ! -e $dir/lanzor2.bat ]] || fail "launch files left behind"
echo "engine e2e: ok"
