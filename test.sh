#!/bin/sh
# Builds Lanzor and runs every test: the whole suite, then all of it again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/tools/setup.sh"

need_packages cmake g++ make libgtest-dev libncurses-dev tmux chocolate-doom freedoom
jobs=$(nproc)

cmake -S "$here" -B "$here/build/test" -DLANZOR_WERROR=ON >/dev/null
cmake --build "$here/build/test" -j"$jobs"
ctest --test-dir "$here/build/test" --output-on-failure -j"$jobs"

cmake -S "$here" -B "$here/build/sanitize" -DLANZOR_WERROR=ON -DLANZOR_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$here/build/sanitize" -j"$jobs"
ctest --test-dir "$here/build/sanitize" --output-on-failure -j"$jobs"
