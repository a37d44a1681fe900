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

[ -x "$here/build/release/launcher/lanzor" ] || echo "Building Lanzor in $here/build/release ..." >&2
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$here/build/release" --target lanzor -j"$(nproc)" >/dev/null
exec "$here/build/release/launcher/lanzor"
