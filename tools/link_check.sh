#!/bin/sh
# Builds the program with its libraries shared, each linked with
# -Wl,--no-undefined (LANZOR_LINK_CHECK), so that a function a library calls
# but neither holds nor links, such as one declared by hand from a layer
# above, fails the build, naming the library and the symbol.
#   link_check.sh [BUILD_DIR]   default build/link_check; later runs build only what changed
set -eu
here=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
build=${1:-$here/build/link_check}
cmake -S "$here" -B "$build" -DLANZOR_LINK_CHECK=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Debug \
    ${CXX:+-DCMAKE_CXX_COMPILER="$CXX"} >/dev/null
if ! out=$(cmake --build "$build" -j"$(nproc)" 2>&1); then
    printf '%s\n' "$out" | grep -E 'undefined reference|error:|Error' >&2 || printf '%s\n' "$out" >&2
    echo "link check: the program's libraries do not link on their own (the whole log: cmake --build $build)" >&2
    exit 1
fi
echo "link check: every library of the program links with --no-undefined"
