#!/usr/bin/env bash
# cmake --install puts the program, its own doom and sersetup and its manual
# page where they are found, and the page renders without a complaint. $1
# is the lanzor binary of the build to install.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"
build=$(cd "$(dirname "$lanzor")/.." && pwd)
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -x $prefix/bin/lanzor ]] || fail "no bin/lanzor"
page=$prefix/share/man/man6/lanzor.6
[[ -f $page ]] || fail "no share/man/man6/lanzor.6"
[[ "$("$prefix/bin/lanzor" --version)" == "lanzor "* ]] || fail "the installed program does not run"

# The platform's own doom and sersetup, off the search path, in lib/lanzor
# where the program looks for them.
source=$(cd "$(dirname "$0")/../.." && pwd)
for piece in doom sersetup dosbox; do
    [[ -x $prefix/lib/lanzor/$piece ]] || fail "no lib/lanzor/$piece"
    cmp -s "$prefix/lib/lanzor/$piece" "$source/lib/lanzor/$piece" || fail "lib/lanzor/$piece differs from the source"
    [[ ! -e $prefix/bin/$piece ]] || fail "$piece is on the search path as bin/$piece"
done
# The installed program runs its own doom: with no doom anywhere else and
# no display, it is the one that says so.
lanzor=$prefix/bin/lanzor
run_lanzor 80 25 "$work" -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER PATH=/usr/bin:/bin
reach dialog
keys y
wait_for "the pause" has_text 'Press Enter to return to Lanzor.'
has_text 'doom: no display' || fail "the installed program did not run its own doom"
keys Enter
wait_for "the menu back" has_text '(Level Selection)'
keys q
expect_exit 0

if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [[ -z $warnings ]] || fail "the manual page: $warnings"
    groff -man -Tutf8 "$page" 2>/dev/null | grep -q 'lanzor - a full-screen DOS-style launcher for DOOM' ||
        fail "the manual page has no NAME line"
fi
