#!/usr/bin/env bash
# The README's pictures are the real program's screens: made again from the
# binary under test, they must match the committed ones. After a change to a
# screen, run tools/screenshots.sh and commit docs/*.svg. $1 is the lanzor binary.
set -euo pipefail
[[ $# -ge 1 && -x $1 ]] || { echo "FAIL: no program at ${1:-}" >&2; exit 1; }
here=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
bash "$here/tools/screenshots.sh" "$1" "$out" >/dev/null
for svg in menu.svg picker.svg; do
    cmp -s "$out/$svg" "$here/docs/$svg" ||
        { echo "FAIL: docs/$svg differs from the program's screen (run tools/screenshots.sh)" >&2; exit 1; }
done
