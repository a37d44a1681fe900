#!/bin/sh
# Lanzor beside Debian's dialog and whiptail, each on an 80x25 pseudo-terminal:
# builds the release build with the benchmark and prints one table
# (docs/benchmarks.md). PEER_BENCH_RUNS sets the runs of each program (7).
# LANZOR_BUILD names another build directory than build/release.
set -eu
here=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
. "$here/tools/setup.sh"

need_packages cmake g++ make libncurses-dev dialog whiptail
build=${LANZOR_BUILD:-$here/build/release}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
    cmake --build "$build" --target lanzor peer_bench -j"$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
# The binary named from the checkout where it lies in it.
cd "$here"
"$build/bench/peer_bench" "${build#"$here"/}/launcher/lanzor" "$(command -v dialog)" "$(command -v whiptail)"
