#!/usr/bin/env bash
# The platform's own doom and sersetup, run from a DOOM directory that has no
# doom of its own but plants the tools they use: setpriv, tty, date, sleep
# and chocolate-doom, each recording that it ran. The game's search path
# starts with the DOOM directory, which must supply doom and sersetup alone,
# so none of them may ever run: the real engine (headless) starts plain,
# with an empty search path, and from both sides of the serial line; with no
# display the reason is shown. Everything runs in a network namespace of its
# own with only loopback up. $1 is the lanzor binary.
set -euo pipefail
if [[ ${1:-} != --inside ]]; then
    # What it needs is installed first: the namespace reaches no registry.
    . "$(dirname "$0")/../../tools/setup.sh"
    command -v ip >/dev/null || need_packages iproute2
    command -v tmux >/dev/null || need_packages tmux
    [[ -x /usr/games/chocolate-doom && -f /usr/share/games/doom/freedoom1.wad ]] || need_packages chocolate-doom freedoom
fi
. "$(dirname "$0")/../support/namespace.sh" n "$@"; shift
loopback_alone
. "$(dirname "$0")/../support/tmux.sh" "$@"

path=/usr/local/bin:/usr/bin:/bin:/usr/games
[[ $(PATH=$path command -v doom) == /usr/games/doom ]] || fail "a doom other than Debian's is on $path"
dir=$work/doom
home=$work/home
mkdir "$dir" "$home"
for tool in setpriv tty date sleep chocolate-doom realpath dirname env; do
    printf '#!/bin/sh\necho "planted %s $*" >> "$STAND_IN_LOG/planted"\n' "$tool" >"$dir/$tool"
    chmod +x "$dir/$tool"
done
headless=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)
wait_tenths=200
on_fail() {
    pane_history | grep -E '^(doom|sersetup|Lanzor|startskill)' || true
    [[ ! -f $log/planted ]] || cat "$log/planted"
}

# An option of the second column, so many rows down: Wait For Call is 6
# (y 17), All Ready Connected 8 (y 19).
serial() {  # downs y
    local k
    keys Right
    for ((k = 0; k < $1; k++)); do keys Down; done
    wait_for "the cursor on the serial option" cursor_at 44 "$2"
    keys Space
    wait_for "the serial option selected" cells_are "$2" 44 "√" 10 7
}
confirm() {
    keys Enter
    wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
    keys y
}
# The game's own process group: the command processor leads it.
end_game() {
    local processor
    processor=$(pgrep -P "$pid" | head -1)
    [[ -n $processor ]] || fail "no command processor"
    kill -KILL -- "-$processor"
}
back_to_menu() {
    wait_for "the pause after the game" has_text 'Press Enter to return to Lanzor.'
    keys Enter
    wait_for "the menu back" has_text '(Level Selection)'
    launch_files_gone "$dir" || fail "launch files left behind"
    keys q
    expect_exit 0
    [[ ! -e $log/planted ]] || fail "a planted tool ran: $(cat "$log/planted")"
}
asked_twice() { (($(pane_history | grep -cxF "sersetup: no answer from 127.0.0.1 yet, asking again") >= 2)); }

# What the row's Lanzor is given, and what it must come to.
rows=(
    "plain|PATH=$path ${headless[*]}|engine"
    "an empty search path|PATH= ${headless[*]}|engine"
    "no display|-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER PATH=$path|no display"
    "Wait For Call|PATH=$path ${headless[*]}|hosting"
    "All Ready Connected to a silent host|PATH=$path LANZOR_HOST=127.0.0.1 ${headless[*]}|asking"
)
for r in "${rows[@]}"; do
    IFS='|' read -r step settings outcome <<<"$r"
    read -ra settings <<<"$settings"
    run_lanzor 80 25 "$dir" "${settings[@]}" HOME="$home"
    reach menu
    case $outcome in
        hosting) serial 6 17 ;;
        asking) serial 8 19 ;;
    esac
    confirm
    case $outcome in
        engine | hosting)
            wait_for "the engine running" one_engine
            [[ $outcome == engine ]] || wait_for "sersetup waiting" \
                history_has "sersetup: waiting for the other player on UDP port 2342"
            kill -KILL "${engines[0]}"
            wait_for "the engine ended" no_engine
            ;;
        "no display")
            wait_for "the reason" has_text 'doom: no display (no DISPLAY or WAYLAND_DISPLAY, and not the Linux console)'
            no_engine || fail "an engine started: ${engines[*]}"
            ;;
        asking)
            # Each query waits about 6 s for an answer; by the second, date,
            # the query engine and sleep have all run.
            wait_tenths=300
            wait_for "sersetup to have asked twice" asked_twice
            wait_tenths=200
            end_game
            ;;
    esac
    back_to_menu
done
echo "pieces e2e: ok (${#rows[@]} launches, no planted tool ran)"
