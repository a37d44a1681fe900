#!/usr/bin/env bash
# WADs with long names, in the real binary and the real Chocolate Doom: the
# picker lists each under its DOS alias and shows the alias in the slot box,
# and the engine's " adding NAME" lines carry the names on disk, one of them
# 255 bytes long. The DOOM directory's doom runs the engine headless on a
# timed demo, which ends by itself. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"
real_engine_dir
longest="Eviternity_$(printf 'x%.0s' {1..240}).wad"  # 255 bytes
expect_eq "the longest name's length" "${#longest}" 255
declare -A alias_of=(
    [SIGIL_v1_21.wad]=SIGIL_~1.wad
    [SIGIL_v1_23.wad]=SIGIL_~2.wad
    [$longest]=Eviter~1.wad
)
for wad in "${!alias_of[@]}"; do
    printf 'PWAD\000\000\000\000\014\000\000\000' >"$dir/$wad"
done
on_fail() { [[ ! -f $dir/engine.txt ]] || grep -E 'response|adding|W_' "$dir/engine.txt"; }

run_lanzor 80 25 "$dir"
reach picker
wait_for "the list" has_text 'SIGIL_~1.wad'
listed=$(for r in 1 2 3; do span 3 16 $((r + 2)); echo; done | sort)
expect_eq "the list" "$listed" "$(printf '%s\n' "${alias_of[@]}" | sort)"

# All three, in the list's order, into slots 1-3.
keys Space Down Space Down Space
wait_for "the third slot filled" span_is 39 53 5 "$(span 3 16 5)"
for k in 1 2 3; do
    expect_eq "slot box $k" "$(span 39 53 $((k + 2)))" "$(span 3 16 $((k + 2)))"
done
chosen=()
for r in 1 2 3; do
    shown=$(span 3 16 $((r + 2)))
    for wad in "${!alias_of[@]}"; do [[ ${alias_of[$wad]} == "$shown" ]] && chosen+=("$wad"); done
done
expect_eq "names chosen" "${#chosen[@]}" 3
keys Escape
wait_for "the menu after the picker" cursor_at 6 21

keys Enter
wait_for "the dialog" has_text 'Play DooM With These Options? Y/N:'
keys y
wait_for "the game to end" test -f "$dir/engine.txt"
wait_for "the menu back" has_text '(Level Selection)'
grep -qxF "Found response file lanzor.bat!" "$dir/engine.txt" || fail "the engine found no response file"
for wad in "${chosen[@]}"; do
    grep -qxF -- " adding $wad" "$dir/engine.txt" || fail "the engine did not add ${wad:0:40}..."
done
expect_eq "the response file" "$(cat "$dir/lanzor.seen")" "  -file ${chosen[*]}"
keys q
expect_exit 0
launch_files_gone "$dir" || fail "launch files left behind"
echo "long_names: ${#chosen[@]} long WADs listed by their aliases; the engine added each by its name on disk"
