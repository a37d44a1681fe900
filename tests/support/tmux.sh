# Shared by the end-to-end scripts and tools/screenshots.sh: the real lanzor
# binary driven in a private tmux server, its screen read back as text and as
# coloured cells, with the stand-ins of tests/e2e/fixtures.
# Source it with the script's arguments:  . "$(dirname "$0")/../support/tmux.sh" "$@"
# $1 is the lanzor binary. Sets $lanzor, $work (the script's scratch
# directory) and $run (what the wrapper records about the current run).

[[ $# -ge 1 && -x $1 ]] || { echo "FAIL: no program at ${1:-}" >&2; exit 1; }
lanzor=$(realpath "$1")
e2e_name=$(basename "$0" .sh)
support=$(CDPATH= cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
fixtures=${support%/support}/e2e/fixtures  # the stand-in programs
. "$support/../../tools/setup.sh"
command -v tmux >/dev/null || need_packages tmux
export LC_ALL=C.UTF-8
unset TMUX TMUX_PANE

tmp=$(mktemp -d)
work=$tmp/work
run=$tmp/run
mkdir "$work" "$run"
# The sockets live in the scratch directory, so cleanup removes them too.
export TMUX_TMPDIR=$tmp
sock=
sessions=0
# A script's own at_exit, if it has one, runs first, then every Debian engine
# still running in a session of the server is ended, then the server.
trap 'if declare -F at_exit >/dev/null; then at_exit || true; fi
[[ -z $sock ]] || stop_engines
[[ -z $sock ]] || tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$tmp"' EXIT
printf 'set -g status off\nset -g remain-on-exit on\n' >"$tmp/tmux.conf"

# The wrapper every run goes through (see tmux_wrapper.sh): it records the run in $run.
wrapper=$support/tmux_wrapper.sh

tm() { tmux -L "$sock" "$@"; }
# The session the helpers below work on; in_pane runs a command on another.
pane_target=t
in_pane() { local pane_target=$1; shift; "$@"; }  # session command...
keys() { tm send-keys -t "$pane_target" "$@"; }
screen() { tm capture-pane -p -t "$pane_target"; }
# The screen with its colours, each cell's as it shows: a blank's text
# colour is left out (Lanzor does not keep to it, and only a cursor would
# show it), unless in reverse video, where it is the blank's background.
cells() {
    # The colours run on from one line to the next.
    tm capture-pane -p -e -t "$pane_target" | awk 'BEGIN { f = "39"; b = "49"; a = "" } {
        shown = ""; out = ""; i = 1; n = length($0)
        while (i <= n) {
            c = substr($0, i, 1)
            if (c == "\033") {
                rest = substr($0, i + 2); j = index(rest, "m")
                k = split(j > 1 ? substr(rest, 1, j - 1) : "0", ps, ";")
                for (m = 1; m <= k; m++) {
                    p = ps[m] + 0
                    if (p == 0) { f = "39"; b = "49"; a = "" }
                    else if (p == 38 || p == 48) { v = ps[m] ";" ps[m + 1] ";" ps[m + 2]; m += 2; if (p == 38) f = v; else b = v }
                    else if ((p >= 30 && p <= 39) || (p >= 90 && p <= 97)) f = p
                    else if ((p >= 40 && p <= 49) || (p >= 100 && p <= 107)) b = p
                    else if (p == 7) a = a "r"
                    else if (p != 1 && p != 5) a = a p ","
                }
                i += 2 + j
                continue
            }
            state = (c == " " && a !~ /r/) ? b : f "/" b "/" a
            if (state != shown) { out = out "<" state ">"; shown = state }
            out = out c
            i++
        }
        # Blanks on black at the end of a line: tmux keeps those written
        # over a glyph and drops those erased.
        if (shown == "40") { sub(/ +$/, "", out); sub(/<40>$/, "", out) }
        print out
    }'
}
row() { screen | sed -n "${1}p"; }
pane() { tm display -p -t "$pane_target" "$1"; }  # a tmux format, e.g. '#{cursor_flag}'

step=  # set by a script to say which part failed
fail() {
    echo "FAIL [$e2e_name${step:+: $step}]: $*" >&2
    screen >&2 || true
    if declare -F on_fail >/dev/null; then on_fail >&2 || true; fi
    exit 1
}
expect_eq() {  # what got want
    [[ "$2" == "$3" ]] || fail "$1: got [$2], want [$3]"
}
wait_tenths=100  # how many tries wait_for makes; a script may change it
poll_every() {  # pause what, then a command that succeeds once it holds
    local pause=$1 what=$2 i
    shift 2
    for ((i = 0; i < wait_tenths; i++)); do
        "$@" && return 0
        sleep "$pause"
    done
    fail "timed out waiting for: $what"
}
wait_for() { poll_every 0.1 "$@"; }  # what, then a command
# Runs each case, its words and then its number, in a subshell of its own,
# all at once; shows what those that failed printed and fails with their
# count. Sets n to the number of cases.
side_by_side() {  # function case...
    local fn=$1 c i failed=0 pids=()
    shift
    n=0
    for c in "$@"; do
        n=$((n + 1))
        # shellcheck disable=SC2086 # a case is its words
        ("$fn" $c "$n") >"$tmp/case$n.out" 2>&1 &
        pids+=("$!")
    done
    for ((i = 1; i <= n; i++)); do
        if ! wait "${pids[i - 1]}"; then
            failed=$((failed + 1))
            cat "$tmp/case$i.out" >&2
        fi
    done
    ((failed == 0)) || { echo "FAIL [$e2e_name]: $failed of $n cases" >&2; exit 1; }
}
has_text() { screen | grep -qF -- "$1"; }
lacks_text() { ! has_text "$1"; }
screen_is() { [[ "$(screen)" == "$1" ]]; }
cursor_at() { [[ "$(pane '#{cursor_x},#{cursor_y}')" == "$(($1 - 1)),$(($2 - 1))" ]]; }  # 1-based x y

# A fresh server and session t of cols x rows in dir, running the command.
open_pane() {  # cols rows dir command...
    local cols=$1 rows=$2 dir=$3
    shift 3
    [[ -z $sock ]] || tm kill-server 2>/dev/null || true
    # A new socket each time: a server that is still going away is never reused.
    sock="lanzor-e2e-$e2e_name-$$-$((++sessions))"
    tm -u -f "$tmp/tmux.conf" new-session -d -s t -x "$cols" -y "$rows" -c "$dir" "$@"
    expect_eq "pane size" "$(pane '#{pane_width}x#{pane_height}')" "${cols}x${rows}"
}

# The wrapper's command line for lanzor, to type into a shell in the pane.
# Clears what an earlier run recorded.
lanzor_command() {  # [env arguments...]
    rm -rf "$run" && mkdir "$run"
    printf '%q ' bash "$wrapper" "$run" env "$@" "$lanzor"
}
# Lanzor under the wrapper in a fresh pane, waited for until it has the
# terminal in raw mode; sets $pid.
run_lanzor() {  # cols rows dir [env arguments...]
    local cols=$1 rows=$2 dir=$3
    shift 3
    rm -rf "$run" && mkdir "$run"
    open_pane "$cols" "$rows" "$dir" bash "$wrapper" --hold "$run" env "$@" "$lanzor"
    wait_for "lanzor in raw mode" lanzor_raw
}
tty_modes() { stty -g -F "$(pane '#{pane_tty}')"; }
# Sets $pid once lanzor runs under the wrapper with the terminal's modes changed.
lanzor_raw() {
    [[ -s "$run/wrapper" && -s "$run/before" ]] &&
        pid=$(pgrep -P "$(<"$run/wrapper")" -x lanzor) &&
        [[ "$(tty_modes)" != "$(<"$run/before")" ]]
}
resume_job() { touch "$run/resume"; }  # fg for a run stopped by Ctrl-Z
modes_before() { cat "$run/before"; }
ended() { [[ -s "$run/status" ]]; }
# Waits for the run to end; its status must be want, the modes as before it.
expect_exit() {  # want
    wait_for "the program to end" ended
    expect_eq "exit status" "$(<"$run/status")" "$1"
    expect_eq "terminal modes after the run" "$(<"$run/after")" "$(<"$run/before")"
}

# DOS colour number -> the ANSI colour index the terminal shows it as.
dos2ansi=(0 4 2 6 1 5 3 7 8 12 10 14 9 13 11 15)

# Reads row y back with its SGR colours into ch[x], fg[x], bg[x] (1-based x,
# ANSI colour indexes, -1 for the terminal's default) and rev[x] (1 in
# reverse video). Bold on a dark colour counts as its bright form, for
# terminals with eight colours.
read_row() {
    local line i=0 col=1 f=-1 b=-1 bold=0 r=0 c params k p ps
    line=$(tm capture-pane -p -e -t "$pane_target" -S $(($1 - 1)) -E $(($1 - 1)))
    ch=() fg=() bg=() rev=()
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
                    0) f=-1 b=-1 bold=0 r=0 ;;
                    1) bold=1 ;;
                    22) bold=0 ;;
                    7) r=1 ;;
                    27) r=0 ;;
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
        rev[col]=$r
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
# Row y's cells x1..x2 have background want (an ANSI index, -1 the
# terminal's own). An erased cell shows in capture-pane only before a glyph.
bg_is() {  # y x1 x2 want
    local x
    read_row "$1"
    for ((x = $2; x <= $3; x++)); do
        [[ "${bg[x]:-}" == "$4" ]] || { why="cell ($x,$1): background ${bg[x]:-none}, want $4"; return 1; }
    done
}

# --- Stand-ins and screens for the hostile-input scripts ---------------------

# All that the terminal shows: the cells, where the cursor is and whether
# it shows (a hidden cursor's place is not seen, and not kept to).
picture() {
    cells || return
    if [[ $(pane '#{cursor_flag}') == 1 ]]; then pane '#{cursor_x},#{cursor_y},1'; else echo hidden; fi
}
# The picture holds still for 0.3 s; it is left in $held.
holds_still() {
    local a
    a=$(picture) && sleep 0.3 && held=$(picture) && [[ "$a" == "$held" ]]
}
shows_picture() { [[ "$(picture)" == "$1" ]]; }
# Columns x1..x2 of row y as text, trailing blanks removed; span_is reads
# it afresh on every call, so wait_for can poll it.
span() {  # x1 x2 y
    local line
    line=$(row "$3")
    line=${line:$(($1 - 1)):$(($2 - $1 + 1))}
    printf '%s' "${line%"${line##*[! ]}"}"
}
span_is() { [[ "$(span "$1" "$2" "$3")" == "$4" ]]; }  # x1 x2 y text
cursor_visible() { [[ "$(pane '#{cursor_flag}')" == 1 ]]; }
alive() {  # pid; a zombie has ended
    local stat
    stat=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $stat != Z* ]]
}
cpu_ticks() {  # pid: its user and system time, in clock ticks
    local stat
    stat=$(<"/proc/$1/stat") || return 1
    stat=${stat##*) }
    read -r -a stat <<<"$stat"
    echo $((stat[11] + stat[12]))
}

# Every process of the game's group stopped, or held by one that is (a
# shell caught by Ctrl-Z in vfork waits, in state D, for its stopped child,
# and never shows T), or ended and not yet reaped by its stopped parent (Z).
game_stopped() {  # pid of one of the group
    local group
    group=$(ps -o pgid= -p "$1" 2>/dev/null | tr -d ' ')
    [[ -n $group ]] || return 1
    ps -eo pgid=,stat= | awk -v g="$group" '$1 == g { n++; if ($2 ~ /^[Tt]/) t++; else if ($2 !~ /^[DZ]/) r++ }
        END { exit !(n && t && !r) }'
}

# The pid of the stand-in a script is waiting on, if any: a failed check
# ends it (stop_child in on_fail), so that it cannot outlive the script.
child=
child_ended() { ! alive "$child"; }
stop_child() { [[ -z $child ]] || ! alive "$child" || { echo "killing stand-in $child"; kill "$child"; }; }

# The stand-ins (fixtures/) log to $log, outside the DOOM directory, so that
# directory holds only what a script put there. doom (the game) records its
# arguments and the response files, the shell nothing, and both their pid
# last; then they run until $log/go appears (release_child). sersetup records
# its command line and runs doom as the real one does.
# SHELL=$stand_in_shell runs the shell stand-in.
log=$tmp/log
export STAND_IN_LOG=$log
stand_in_shell=$fixtures/shell
mkdir "$log"
make_stand_ins() { cp "$fixtures/doom" "$fixtures/sersetup" "$1"; }  # the DOOM directory
clear_log() { rm -rf "$log" && mkdir "$log"; }
child_pid() { cat "$log/$1.pid"; }  # doom or shell
release_child() { touch "$log/go"; }
launch_files_gone() {  # dir: no lanzor.bat or lanzor2.bat of any kind
    [[ ! -e $1/lanzor.bat && ! -L $1/lanzor.bat && ! -e $1/lanzor2.bat && ! -L $1/lanzor2.bat ]]
}
# The second Lanzor, started in pane u under the wrapper with its run in
# run2, taken from the title to All Ready Connected and confirmed; sets pid2.
join_all_ready() {  # run2
    in_pane u wait_for "the title screen" has_text 'Press Any Key'
    wait_for "the second lanzor" test -s "$1/wrapper"
    pid2=$(pgrep -P "$(<"$1/wrapper")" -x lanzor)
    in_pane u keys x
    in_pane u wait_for "the cursor on Knee Deep In The Dead" cursor_at 6 4
    in_pane u keys Right Down Down Down Down Down Down Down Down Space
    in_pane u wait_for "All Ready Connected selected" cells_are 19 44 "√" 10 7
    in_pane u keys Enter
    in_pane u wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    in_pane u keys y
}
# Both sides in the host's game (its start line), as players 1 and 2.
both_in_game() {  # started
    wait_for "the host's game started" history_has "$1"
    history_has "player 1 of 2 (2 nodes)" || fail "the host is not player 1 of 2"
    in_pane u wait_for "the joining side in the host's game" history_has "$1"
    in_pane u history_has "player 2 of 2 (2 nodes)" || fail "the joining side is not player 2 of 2"
}
# Two Lanzors' serial games, one in pane t (pid) and one in pane u (pid2,
# its run in run2), checked to be what the serial batch file's command
# processor started under Lanzor's monitor, then killed: both menus back,
# no launch file left in either DOOM directory, both Lanzors ended with 0.
end_two_serial_games() {  # label pid pid2 run2 host-doom join-doom
    local label=$1 pid=$2 pid2=$3 run2=$4 side processor monitor s d
    for side in t:$pid u:$pid2; do
        in_pane "${side%:*}" find_engines
        ((${#engines[@]} == 1)) || fail "engines in ${side%:*}: ${engines[*]}"
        processor=$(ps -o ppid= -p "${engines[0]}" | tr -d ' ')
        expect_eq "the command processor" "$(ps -o args= -p "$processor")" "/bin/sh ./lanzor2.bat"
        monitor=$(ps -o ppid= -p "$processor" | tr -d ' ')
        expect_eq "its monitor's parent" "$(ps -o ppid= -p "$monitor" | tr -d ' ')" "${side#*:}"
        kill -KILL "${engines[0]}"
    done
    step="$label: back to the menus"
    for s in t u; do
        in_pane "$s" wait_for "no engine" no_engine
        in_pane "$s" wait_for "the pause" has_text 'Lanzor: "lanzor2.bat" was ended by signal 9 (Killed).'
        in_pane "$s" keys Enter
        in_pane "$s" wait_for "the menu back" has_text '(Level Selection)'
        in_pane "$s" keys q
    done
    for d in "$5" "$6"; do
        launch_files_gone "$d" || fail "launch files left in $d"
    done
    expect_exit 0
    wait_for "the second lanzor to end" test -s "$run2/status"
    expect_eq "the second lanzor's status" "$(<"$run2/status")" 0
}

# From the title screen of a fresh run to one of its screens: title, menu,
# field (Turbo selected, one of its three digits typed), dialog, picker,
# game (a plain launch), serial (All Ready Connected) or shell (D). The
# last three need make_stand_ins, the shell SHELL=$stand_in_shell too.
reach() {  # screen
    local k
    clear_log
    wait_for "the title screen" has_text 'Press Any Key'
    [[ $1 == title ]] && return
    keys x
    wait_for "the main menu" has_text '(Level Selection)'
    wait_for "the cursor on Knee Deep In The Dead" cursor_at 6 4
    case $1 in
        menu) ;;
        field)
            keys Down Down Down Down Down Down
            wait_for "the cursor on Turbo" cursor_at 6 17
            keys Space
            wait_for "the Turbo field" cursor_at 22 17
            keys 1
            wait_for "Turbo's first digit" cursor_at 23 17
            ;;
        dialog)
            keys Enter
            wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
            ;;
        picker)
            for ((k = 0; k < 10; k++)); do keys Down; done
            wait_for "the cursor on External Wad" cursor_at 6 21
            keys Space
            wait_for "the picker" has_text 'Press The Escape Key To Return To Lanzor'
            ;;
        game | serial)
            if [[ $1 == serial ]]; then
                keys Right Down Down Down Down Down Down Down Down
                wait_for "the cursor on All Ready Connected" cursor_at 44 19
                keys Space
                wait_for "All Ready Connected selected" cells_are 19 44 "√" 10 7
            fi
            keys Enter
            wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
            keys y
            wait_for "the game running" test -s "$log/doom.pid"
            ;;
        shell)
            keys d
            wait_for "the shell running" test -s "$log/shell.pid"
            ;;
        *) fail "no screen called $1" ;;
    esac
}

# --- The real engine ------------------------------------------------------------

# $work/doom, a DOOM directory whose doom is Chocolate Doom itself, headless on
# a timed demo (fixtures/engine-doom); the engine starts slower than a
# stand-in, so the waits are longer.
real_engine_dir() {
    [[ -x /usr/games/chocolate-doom && -f /usr/share/games/doom/freedoom1.wad ]] ||
        need_packages chocolate-doom freedoom
    wait_tenths=150
    dir=$work/doom
    mkdir -p "$dir"
    cp "$fixtures/engine-doom" "$dir/doom"
}

# The engines the platform's own doom runs in a script, pinned by
# LANZOR_ENGINE: Debian's /usr/games/doom may point at any engine that
# provides it. Chocolate Doom unless the script pins others; a session
# started with LANZOR_ENGINE of its own runs that one.
pin_engines() {  # names under /usr/games; the first one is LANZOR_ENGINE
    local name
    export LANZOR_ENGINE=$1
    debian_engines=()
    for name; do debian_engines+=("$(realpath -e "/usr/games/$name" 2>/dev/null || echo "/usr/games/$name")"); done
}
pin_engines chocolate-doom
is_engine() {  # pid
    local exe e
    exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
    for e in "${debian_engines[@]}"; do [[ $exe == "$e" ]] && return 0; done
    return 1
}
# All that the session's pane has shown, its history too: wrapped lines
# joined, trailing blanks dropped.
pane_history() { tm capture-pane -p -J -S - -t "$pane_target" | sed 's/ *$//'; }
# A whole line. grep reads it all: with -q it would stop at the line, and
# the history still being written would end in SIGPIPE, failing the pipe.
history_has() { pane_history | grep -xF -- "$1" >/dev/null; }
# The processes of the pane's session (the pane leads it) and all they
# started, in sessions of their own too (a game on Lanzor's pty).
session_and_descendants() {
    ps -eo pid=,ppid=,sid= | awk -v s="$(pane '#{pane_pid}')" '
        { parent[$1] = $2; if ($3 == s) keep[$1] = 1 }
        END { do { grew = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; grew = 1 } } while (grew)
              for (p in keep) print p }'
}
# Sets engines to the pids of the pinned engines among them, and notes them
# for stop_engines.
engine_pids=()
find_engines() {
    local p
    engines=()
    for p in $(session_and_descendants); do
        is_engine "$p" || continue
        engines+=("$p")
        engine_pids+=("$p")
    done
}
one_engine() { find_engines && ((${#engines[@]} == 1)); }
no_engine() { find_engines && ((${#engines[@]} == 0)); }
# Ends every engine running in a session of the server, and every one noted.
stop_engines() {
    local s p
    for s in $(tm list-sessions -F '#{session_name}' 2>/dev/null); do
        in_pane "$s" find_engines || true
    done
    for p in "${engine_pids[@]}"; do
        is_engine "$p" || continue
        echo "ending engine $p" >&2
        kill -KILL "$p" 2>/dev/null || true
    done
}
