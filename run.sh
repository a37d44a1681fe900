#!/bin/sh
# Builds Lanzor and starts it in the current directory (the DOOM directory).
set -eu
# CDPATH would send cd elsewhere, and make it print where. The physical path
# names the checkout however it is reached.
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd -P)
. "$here/tools/setup.sh"
buildable_path "$here" || exit 1

need_packages cmake g++ make libncurses-dev
PATH="$PATH:/usr/games"
export PATH
# Where the user has no doom of their own, Lanzor's runs Debian's engine
# with Freedoom Phase 1.
if [ ! -x ./doom ] && { ! own=$(command -v doom) || [ "$own" = /usr/games/doom ]; }; then
    need_packages chocolate-doom freedoom
fi

# The build goes into the checkout, or, when that cannot be written (a
# checkout of root's, a read-only mount), into the user's cache: one build
# directory for each checkout, named after it and keyed by its path, as
# CMake keeps a build directory to the sources it was made for.
build=$here/build/release
if ! mkdir -p "$build" 2>/dev/null || [ ! -w "$build" ]; then
    # A relative XDG_CACHE_HOME is no cache: the XDG rules say to ignore it.
    case ${XDG_CACHE_HOME:-} in
    /*) cache=$XDG_CACHE_HOME ;;
    *) cache=${HOME:-}/.cache ;;
    esac
    name=$(printf '%s' "${here##*/}" | tr -c 'A-Za-z0-9._-' _ | cut -c1-40)
    key=$(printf '%s' "$here" | sha256sum | cut -c1-12)
    build=$cache/lanzor/$name-$key
    buildable_path "$build" || exit 1
    if ! mkdir -p "$build" 2>/dev/null || [ ! -w "$build" ]; then
        printf 'run.sh: cannot build Lanzor: neither %s nor %s can be written\n' \
            "$here/build/release" "$build" >&2
        exit 1
    fi
fi
[ -x "$build/launcher/lanzor" ] || printf 'Building Lanzor in %s ...\n' "$build" >&2
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target lanzor -j"$(nproc)" >/dev/null
exec "$build/launcher/lanzor" "$@"
