#!/bin/sh
# The include graph of the source tree, counted over the #include "..." lines
# of every C++ file outside tests/: one line an edge, "from -> to  count".
# A name is looked for beside the file that includes it, then from the top of
# the tree, as the build's include roots resolve it.
#   include_graph.sh [DIR]                 folders; includes within a folder are no edge
#   include_graph.sh --files FOLDER [DIR]  the files of one folder, among themselves
set -eu
within=
if [ "${1:-}" = --files ]; then
    within=${2:?--files takes a folder}
    shift 2
fi
CDPATH= cd -- "${1:-$(dirname -- "$0")/..}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files -- '*.cpp' '*.h')
else
    files=$(find . -name build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||')
fi
for f in $files; do
    case $f in tests/*) continue ;; esac
    dir=$(dirname "$f")
    [ -z "$within" ] || [ "$dir" = "$within" ] || continue
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" |
    while IFS= read -r name; do
        if [ -f "$dir/$name" ]; then to=$(realpath -m --relative-to=. "$dir/$name")
        elif [ -f "$name" ]; then to=$(realpath -m --relative-to=. "$name")
        else to="?$name"
        fi
        if [ -n "$within" ]; then
            [ "$(dirname "$to")" = "$within" ] && printf '%s -> %s\n' "$(basename "$f")" "$(basename "$to")"
        else
            to=$(dirname "$to")
            [ "$to" = "$dir" ] || printf '%s -> %s\n' "$dir" "$to"
        fi
    done
done | sort | uniq -c | awk '{ printf "%-22s -> %-22s %d\n", $2, $4, $1 }'
