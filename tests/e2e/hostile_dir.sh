#!/usr/bin/env bash
# The WAD picker of the real binary in a DOOM directory of 10,000 files whose
# WAD names include every kind a shell or a terminal would act on: blanks,
# quotes, command substitutions, control characters, UTF-8 and broken bytes,
# long names, directories, pipes and links of every sort. The list must
# hold exactly the names the README's rules allow, in the directory's order,
# a long one under its alias; ten of the most hostile are picked and
# launched, and the stand-in game must get exactly their names on disk, with
# nothing ever run from a name. A second
# directory of 200 WADs shows the list stops at 150. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"

dir=$work/doom
mkdir "$dir"
make_stand_ins "$dir"

# Names the rules leave out, and why.
left_out=(
    "two words.wad"          # a blank
    '$(touch pwned).wad'     # a blank
    ';touch pwned;.wad'      # the same
    '`touch pwned`.wad'      # the same
    'a"b.wad'                # a quote
    "it's.wad"               # a quote
    $'new\nline.wad'         # control characters
    $'\nLEAD.WAD'
    $'tab\tx.wad'
    $'esc\e[2J.wad'
    $'bell\a.wad'
    $'del\x7f.wad'
    'café.wad'               # not ASCII
    'ДУМ.WAD'
    $'\xff\xfe.wad'          # not even UTF-8
    'My Long Level.wad'      # a blank; MYLEVEL.WAD links to it
    '-file.wad'              # taken for a parameter
    '-.WAD'
    '-a-long-parameter.wad'
    '@x.wad'                 # read as another response file
    '@a-long-response-file.wad'
    '.hidden.wad'            # hidden
    '.wad'
    'DIR.WAD'                # a directory
    'DANGLE.WAD'             # a link to nothing
    'TODIR.WAD'              # a link to a directory
    'LOOP.WAD'               # a link to itself
    'FIFO.WAD'               # a named pipe
    'x.wad.bak'              # not a WAD name at all
    'x.wadx'
    'x.wa'
    'wad'
    'trail.wad '
    $'x.wad\n'
)
# Names it lists: ordinary ones, and hostile ones that are plain ASCII, so
# they reach the game's command line; one over 12 characters is shown under
# its alias.
long_200="$(printf 'L%.0s' {1..196}).wad"
long_hostile=';$(>pwned)`>pw`|&.wad'
declare -A alias_of=([$long_200]='LLLLLL~1.wad' ['ABCDEFGHI.WAD']='ABCDEF~1.WAD'
    [$long_hostile]=';$(>pw~1.wad')
shown_as() { printf '%s\n' "${alias_of[$1]:-$1}"; }
listed=(
    'DOOM2.WAD' 'e1m1.wad' 'MiXeD.WaD'
    'ABCDEFGH.WAD'           # 12 characters
    'ABCDEFGHI.WAD'          # 13
    "$long_200"              # 200
    "$long_hostile"
    'LOCKED.WAD'             # no permissions at all: still a regular file
    'MYLEVEL.WAD'            # a link to a regular file
    ';>pwned;.wad' '`>pwned`.wad' '|>pwned.wad' '&>pwned.wad'
    '$(>pw).wad' '*.wad' '\x.wad' '$HOME.WAD' '~.wad' '#.wad'
)
picks=(';>pwned;.wad' '`>pwned`.wad' '|>pwned.wad' '&>pwned.wad' '$(>pw).wad'
    '*.wad' "$long_hostile" '$HOME.WAD' 'LOCKED.WAD' 'MYLEVEL.WAD')

step="making the directory"
started=$(date +%s%N)
for name in "${left_out[@]}" "${listed[@]}"; do
    case $name in
        DIR.WAD) mkdir "$dir/$name" ;;
        DANGLE.WAD) ln -s nowhere.wad "$dir/$name" ;;
        TODIR.WAD) ln -s DIR.WAD "$dir/$name" ;;
        LOOP.WAD) ln -s LOOP.WAD "$dir/$name" ;;
        FIFO.WAD) mkfifo "$dir/$name" ;;
        MYLEVEL.WAD) ln -s "My Long Level.wad" "$dir/$name" ;;
        *) printf 'PWAD\0\0\0\0\14\0\0\0' >"$dir/$name" ;;
    esac
done
chmod 000 "$dir/LOCKED.WAD"
special=$(find "$dir" -mindepth 1 -maxdepth 1 -printf . | wc -c)
for ((k = special; k < 10000; k++)); do : >"$dir/f$k.lmp"; done
made_ms=$((($(date +%s%N) - started) / 1000000))
entries=$(find "$dir" -mindepth 1 -maxdepth 1 -printf . | wc -c)
expect_eq "entries in the directory" "$entries" 10000

# The README's rules, applied here on their own to the directory's order.
allowed() {  # directory name
    local LC_ALL=C n=$2
    [[ ${n,,} == ?*.wad && -f $1/$n ]] || return 1
    [[ $n != [.@-]* && $n =~ ^[!-~]+$ && $n != *[\"\']* ]]
}
wanted_in() {  # directory: the names the picker should list, one a line
    local n count=0
    while IFS= read -r -d '' n; do
        allowed "$1" "$n" || continue
        printf '%s\n' "$n"
        ((++count < 150)) || break
    done < <(cd "$1" && ls -U -A --zero)
}
want=$(wanted_in "$dir")
mapfile -t expected <<<"$want"
expect_eq "names the rules allow" "$(printf '%s\n' "${expected[@]}" | sort)" \
    "$(printf '%s\n' "${listed[@]}" | sort)"
snapshot() { (cd "$dir" && ls -A --zero | tr '\0' '\n' | LC_ALL=C sort | od -c); }
before=$(snapshot)

list_row() { span 3 16 $(($1 + 2)); }
slot_box() { span 39 53 $(($1 + 2)); }
list_shown() {  # rows 1-20, one a line
    local r
    for ((r = 1; r <= 20; r++)); do printf '%s\n' "$(list_row "$r")"; done
}
open_picker() {
    reach picker
    wait_for "the first name listed" span_is 3 16 3 "$(shown_as "${expected[0]}")"
}

step="the list"
run_lanzor 80 25 "$dir"
open_picker
shown=$(list_shown)
expect_eq "the list, in the directory's order" "$shown" \
    "$(for n in "${expected[@]}"; do shown_as "$n"; done; for ((r = ${#expected[@]}; r < 20; r++)); do echo; done)"

step="picking ten"
at=0
for name in "${picks[@]}"; do
    for ((k = 0; k < ${#expected[@]}; k++)); do [[ ${expected[k]} == "$name" ]] && break; done
    for (( ; at < k; at++)); do keys Down; done
    for (( ; at > k; at--)); do keys Up; done
    keys Space
done
wait_for "ten slots filled" span_is 39 53 12 "$(shown_as "${picks[9]}")"
for ((k = 1; k <= 10; k++)); do expect_eq "slot $k" "$(slot_box "$k")" "$(shown_as "${picks[k - 1]}")"; done
keys Escape
wait_for "the menu back" has_text '(Level Selection)'

step="the launch"
release_child  # the game ends as soon as it has recorded what it got
keys Enter
wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
keys y
wait_for "the game to have run" test -s "$log/doom.pid"
wait_for "the menu after the game" has_text '(Level Selection)'
printf '  -file %s' "${picks[*]}" >"$work/want.response"
cmp -s "$log/doom.response" "$work/want.response" ||
    fail "response file: [$(cat -A "$log/doom.response")], want [$(cat -A "$work/want.response")]"
expect_eq "the game's arguments" "$(cat "$log/doom.args")" "@lanzor.bat"
keys q
expect_exit 0
[[ -z "$(find "$tmp" / -maxdepth 1 \( -name pwned -o -name pw \) 2>/dev/null)" &&
    -z "$(find "$tmp" \( -name pwned -o -name pw \))" ]] || fail "a name was run as a command"
[[ "$(snapshot)" == "$before" ]] || fail "the directory changed: $(diff <(echo "$before") <(snapshot) | head)"

# 200 WADs: the list stops at the 150th in the directory's order.
step="the 150 limit"
many=$work/many
mkdir "$many"
for ((k = 1; k <= 200; k++)); do printf -v name 'W%03d.WAD' "$k"; : >"$many/$name"; done
want=$(wanted_in "$many")
mapfile -t expected <<<"$want"
expect_eq "the names wanted" "${#expected[@]}" 150
run_lanzor 80 25 "$many"
open_picker
downs=()
for ((k = 0; k < 160; k++)); do downs+=(Down); done
keys "${downs[@]}"
wait_for "the 150th name on the bottom row" span_is 3 16 22 "${expected[149]}"
wait_for "the keys all taken" holds_still
expect_eq "the last page" "$(list_shown)" "$(printf '%s\n' "${expected[@]:130:20}")"
keys Escape
wait_for "the menu back" has_text '(Level Selection)'
keys q
expect_exit 0

echo "hostile_dir: 10,000 files made in $made_ms ms; ${#left_out[@]} names left out, ${#listed[@]} listed in order; 10 hostile picks reached the game exactly; nothing run; the list stops at 150 of 200"
