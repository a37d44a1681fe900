#!/bin/sh
# Builds Lanzor and runs every test: the whole suite, then all of it again
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzz run
# of the key decoder.
set -eu
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
. "$here/tools/setup.sh"
buildable_path "$here" || exit 1

need_packages cmake g++ make libgtest-dev libncurses-dev tmux chocolate-doom freedoom dpkg-dev file lintian \
    dosfstools exfatprogs fusefat exfat-fuse crispy-doom dsda-doom woof-doom dosbox nasm clang-format \
    doomsday xvfb libgl1-mesa-dri strace
jobs=$(nproc)
# Most end-to-end tests wait on a terminal far more than they compute, so
# ctest runs twice as many tests as there are cores.
tests=$((jobs * 2))

cmake -S "$here" -B "$here/build/test" -DLANZOR_WERROR=ON >/dev/null
cmake --build "$here/build/test" -j"$jobs"
ctest --test-dir "$here/build/test" --output-on-failure -j"$tests"
# What the random-key property test went through, which ctest keeps quiet:
# its seed and how many passes, runs, launches, ... the keys reached.
went_through() {  # build directory
    grep -h '^property: ' "$1/Testing/Temporary/LastTest.log" | sed 's/^/  /' || true
}
plain_counts=$(went_through "$here/build/test")

cmake -S "$here" -B "$here/build/sanitize" -DLANZOR_WERROR=ON -DLANZOR_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$here/build/sanitize" -j"$jobs"
# The tests that build Lanzor their own way ran above; a sanitized binary
# changes nothing in them.
ctest --test-dir "$here/build/sanitize" --output-on-failure -j"$tests" -LE own_build
sanitize_counts=$(went_through "$here/build/sanitize")

# libFuzzer needs clang. New inputs and any crash go under build/fuzz, never
# into the committed seeds; a broken property aborts, and so fails this step.
need_packages clang libclang-rt-14-dev
fuzz="$here/build/fuzz"
cmake -S "$here" -B "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DLANZOR_FUZZ=ON -DLANZOR_WERROR=ON \
    >/dev/null
cmake --build "$fuzz" -j"$jobs" --target key_decoder_fuzz
mkdir -p "$fuzz/corpus" "$fuzz/artifacts"
echo "Fuzzing the key decoder for 30 s from the seeds in tests/fuzz/corpus"
if ! "$fuzz/tests/fuzz/key_decoder_fuzz" -max_total_time=30 -print_final_stats=1 \
    -artifact_prefix="$fuzz/artifacts/" "$fuzz/corpus" "$here/tests/fuzz/corpus" \
    >"$fuzz/fuzz.log" 2>&1; then
    grep -E 'property broken|ERROR:|SUMMARY:|Test unit written' "$fuzz/fuzz.log" >&2
    echo "The key decoder fuzz target failed; the whole log is $fuzz/fuzz.log" >&2
    exit 1
fi

echo "What this run went through:"
echo "the property test, plain build:"
echo "$plain_counts"
echo "the property test, under the sanitizers:"
echo "$sanitize_counts"
echo "the key decoder's fuzz run:"
grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec))' "$fuzz/fuzz.log" | sed 's/^/  /'
