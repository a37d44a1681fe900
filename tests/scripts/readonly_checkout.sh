#!/usr/bin/env bash
# run.sh wherever a user keeps the checkout. One they cannot write builds in
# their cache, a build directory for each checkout, and runs what it built;
# CDPATH, glob syntax in the path and a relative XDG_CACHE_HOME change
# nothing; a path the build tools cannot take, or nowhere to build, is
# refused with the reason. Run as nobody when the test runs as root, whom
# file modes do not stop.
set -euo pipefail
src=$(CDPATH= cd -- "$(dirname -- "$0")/../.." && pwd)
fail() { echo "FAIL [readonly_checkout${step:+: $step}]: $*" >&2; exit 1; }
step=

tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
tmp=$(realpath "$tmp")  # run.sh names the checkout by its physical path
chmod 755 "$tmp"
mkdir "$tmp/home" "$tmp/bin" "$tmp/work" "$tmp/nosudo" "$tmp/decoy" "$tmp/decoy/lanzor"
# A doom on the PATH, so run.sh has no engine to install.
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/doom"
chmod 755 "$tmp/bin/doom"
checkout() {  # where: a read-only copy of the sources
    mkdir -p "$1"
    tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$1" -xf -
    chmod -R a-w "$1"
}
one="$tmp/[x]/lanzor"
two="$tmp/two/lanzor"
checkout "$one"
checkout "$two"

as_user=()
if (($(id -u) == 0)); then
    chown nobody "$tmp/home" "$tmp/work"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# A clean environment of the user's: no XDG_CACHE_HOME, so ~/.cache is used.
run_sh() {  # directory to run in, run.sh as named there, VAR=VALUE..., --, its arguments
    local dir=$1 script=$2 vars=()
    shift 2
    while [[ $1 != -- ]]; do vars+=("$1"); shift; done
    shift
    (CDPATH= cd -- "$dir" && "${as_user[@]}" env -i HOME="$tmp/home" PATH="$tmp/bin:/usr/bin:/bin" \
        "${vars[@]}" sh "$script" "$@" >"$tmp/out" 2>"$tmp/err")
}
cache=$tmp/home/.cache/lanzor
# run.sh --version must run the program, from a build directory in the cache
# made now ("new", left in $made) or made before ("built": nothing said).
expect_runs() {  # new or built, then run_sh's arguments up to --
    local want=$1
    shift
    run_sh "$@" -- --version || fail "status $?: $(cat "$tmp/err")"
    [[ $(cat "$tmp/out") == "lanzor "* ]] || fail "the program did not run: [$(cat "$tmp/out")]"
    if [[ $want == built ]]; then
        [[ ! -s $tmp/err ]] || fail "it said [$(cat "$tmp/err")]; it should have run what it built"
        return
    fi
    # Nothing else on stderr: the user's optimised build, where GCC finds more
    # to warn about, does not warn.
    local err
    err=$(cat "$tmp/err")
    [[ $err =~ ^"Building Lanzor in $cache/"([^/]+)" ..."$ ]] || fail "not built in the cache: [$err]"
    made=$cache/${BASH_REMATCH[1]}
    [[ -x $made/launcher/lanzor ]] || fail "no $made/launcher/lanzor"
}

step="a checkout with glob syntax in its path"
expect_runs new "$tmp/work" "$one/run.sh"
[[ ${made##*/} == lanzor-* ]] || fail "the build directory $made is not named after the checkout"
first=$made

step="a second checkout, in a build directory of its own"
expect_runs new "$tmp/work" "$two/run.sh"
[[ $made != "$first" ]] || fail "both checkouts build in $made"

step="CDPATH leading cd astray"
expect_runs built "$tmp/two" lanzor/run.sh CDPATH="$tmp/decoy"

step="a relative XDG_CACHE_HOME, ignored"
expect_runs built "$tmp/work" "$one/run.sh" XDG_CACHE_HOME=cache
[[ ! -e $tmp/work/cache ]] || fail "it made $tmp/work/cache"

step="nowhere to build"
status=0
run_sh "$tmp/work" "$one/run.sh" HOME="$one/nohome" -- --version || status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
err=$(cat "$tmp/err")
want="run.sh: cannot build Lanzor: neither $one/build/release nor $one/nohome/.cache/lanzor/lanzor-"
[[ $err == "$want"????????????" can be written" ]] || fail "got [$err], want [$want<key> can be written]"

# Refused before anything is built or installed. One checkout, renamed.
mv "$tmp/two" "$tmp/bad"
for name in 'a;b' 'a"b' 'a\b' 'a:b' 'a$(b)' $'a\nb'; do
    step="a checkout path holding [$name]"
    mv "$tmp/bad" "$tmp/$name"
    status=0
    run_sh "$tmp/work" "$tmp/$name/lanzor/run.sh" -- --version || status=$?
    mv "$tmp/$name" "$tmp/bad"
    [[ $status == 1 ]] || fail "status $status, want 1: $(cat "$tmp/err")"
    want="run.sh: cannot build Lanzor in $tmp/$name/lanzor: CMake and make take no path that holds"
    want+=' ", ;, \, :, $( or a newline'
    [[ $(cat "$tmp/err") == "$want" ]] || fail "got [$(cat "$tmp/err")], want [$want]"
    [[ ! -s $tmp/out ]] || fail "the program ran: [$(cat "$tmp/out")]"
done

# need_packages as a user who can install nothing says so, and only so.
step="a missing package, neither root nor sudo"
for tool in dpkg-query grep id; do ln -s "$(command -v "$tool")" "$tmp/nosudo/"; done
status=0
"${as_user[@]}" env -i PATH="$tmp/nosudo" /bin/sh -c '. "$1" && need_packages dpkg lanzor-no-such-package' \
    sh "$src/tools/setup.sh" >"$tmp/out" 2>"$tmp/err" || status=$?
[[ $status == 1 ]] || fail "status $status, want 1"
want="These Debian packages are needed: lanzor-no-such-package (run as root or install sudo)"
[[ $(cat "$tmp/err") == "$want" ]] || fail "got [$(cat "$tmp/err")], want [$want]"
