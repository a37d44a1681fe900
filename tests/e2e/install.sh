#!/usr/bin/env bash
# cmake --install puts the program and its manual page where a user finds
# them, and the page renders without a complaint. $1 is the lanzor binary of
# the build to install.
set -euo pipefail
[[ $# -ge 1 && -x $1 ]] || { echo "FAIL: no program at ${1:-}" >&2; exit 1; }
build=$(cd "$(dirname "$1")/.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL [install]: $*" >&2; exit 1; }
[[ -x $prefix/bin/lanzor ]] || fail "no bin/lanzor"
page=$prefix/share/man/man6/lanzor.6
[[ -f $page ]] || fail "no share/man/man6/lanzor.6"
[[ "$("$prefix/bin/lanzor" --version)" == "lanzor "* ]] || fail "the installed program does not run"
if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [[ -z $warnings ]] || fail "the manual page: $warnings"
    groff -man -Tutf8 "$page" 2>/dev/null | grep -q 'lanzor - a full-screen DOS-style launcher for DOOM' ||
        fail "the manual page has no NAME line"
fi
