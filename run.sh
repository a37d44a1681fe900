#!/bin/sh
# Builds Lanzor and starts it in the current directory (the DOOM directory).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tools/setup.sh"

need_packages cmake g++ make libncurses-dev
PATH="$PATH:/usr/games"
export PATH
# Where the user has no doom of their own, Lanzor's runs Debian's engine
# with Freedoom Phase 1.
if [ ! -x ./doom ] && { ! own=$(command -v doom) || [ "$own" = /usr/games/doom ]; }; then
    need_packages chocolate-doom freedoom
fi

# The build goes into the checkout, or, when that cannot be written (a
# checkout of root's, a read-only mount), into the user's cache.
build=$here/build/release
if ! mkdir -p "$build" 2>/dev/null || [ ! -w "$build" ]; then
    cache=${XDG_CACHE_HOME:-${HOME:-}/.cache}
    build=$cache/lanzor/build
    if ! mkdir -p "$build" 2>/dev/null || [ ! -w "$build" ]; then
        echo "run.sh: cannot build Lanzor: neither $here/build/release nor $build can be written" >&2
        exit 1
    fi
fi
[ -x "$build/launcher/lanzor" ] || echo "Building Lanzor in $build ..." >&2
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target lanzor -j"$(nproc)" >/dev/null
exec "$build/launcher/lanzor" "$@"
