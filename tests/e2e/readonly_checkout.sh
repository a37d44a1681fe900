#!/usr/bin/env bash
# run.sh from a checkout its user cannot write: it builds in the user's cache
# and runs what it built; with no writable cache either, it says why. Run as
# nobody when the test runs as root, whom file modes do not stop.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL [readonly_checkout${step:+: $step}]: $*" >&2; exit 1; }
step=

tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
mkdir "$tmp/lanzor" "$tmp/home" "$tmp/bin"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$tmp/lanzor" -xf -
# A doom on the PATH, so run.sh has no engine to install.
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/doom"
chmod 755 "$tmp/bin/doom"
chmod -R a-w "$tmp/lanzor"

as_user=()
if (($(id -u) == 0)); then
    chown nobody "$tmp/home"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# A clean environment of the user's: no XDG_CACHE_HOME, so ~/.cache is used.
run_sh() {  # home, then run.sh's arguments
    local home=$1
    shift
    (cd "$tmp" && "${as_user[@]}" env -i HOME="$home" PATH="$tmp/bin:/usr/bin:/bin" \
        sh "$tmp/lanzor/run.sh" "$@" >"$tmp/out" 2>"$tmp/err")
}

step="cache"
run_sh "$tmp/home" --version || fail "status $?: $(cat "$tmp/err")"
cache=$tmp/home/.cache/lanzor/build
[[ "$(cat "$tmp/out")" == "lanzor "* ]] || fail "the program did not run: [$(cat "$tmp/out")]"
grep -qxF "Building Lanzor in $cache ..." "$tmp/err" || fail "no word of where: $(cat "$tmp/err")"
[[ -x $cache/launcher/lanzor ]] || fail "no $cache/launcher/lanzor"
[[ ! -e $tmp/lanzor/build ]] || fail "something was made in the checkout"
# The user's build is the optimised one, where GCC finds more to warn about.
! grep -h 'warning:' "$tmp/out" "$tmp/err" || fail "the build warned"

step="nowhere to build"
status=0
run_sh "$tmp/lanzor/nohome" --version || status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
want="run.sh: cannot build Lanzor: neither $tmp/lanzor/build/release nor"
want+=" $tmp/lanzor/nohome/.cache/lanzor/build can be written"
[[ "$(cat "$tmp/err")" == "$want" ]] || fail "got [$(cat "$tmp/err")], want [$want]"
