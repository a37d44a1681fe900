#!/bin/sh
# Lays the tree's C++ files out by .clang-format (clang-format 14, Debian's),
# or with --check only names those it would change, and fails on them.
#   format.sh [--check] [DIR]
set -eu
check=
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
CDPATH= cd -- "${1:-$(dirname -- "$0")/..}"
if ! command -v clang-format >/dev/null 2>&1; then
    echo "format: no clang-format (apt-get install clang-format)" >&2
    exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    files=$(find . -name build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||')
fi
if [ -z "$check" ]; then
    printf '%s\n' $files | xargs clang-format -i
    exit 0
fi
bad=0 count=0
for f in $files; do
    count=$((count + 1))
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "$f: not laid out as .clang-format says (sh tools/format.sh lays it out)" >&2
        bad=$((bad + 1))
    fi
done
if [ "$bad" -gt 0 ]; then
    echo "format: $bad of $count files differ" >&2
    exit 1
fi
echo "format: $count files as .clang-format lays them out"
