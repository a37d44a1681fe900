#!/bin/sh
# Makes the Debian package of Lanzor, lanzor_VERSION-REVISION_ARCH.deb, with
# Debian's build flags, in build/deb (or the build directory given as $1),
# and prints its path.
set -eu
here=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
. "$here/tools/setup.sh"
build=${1:-$here/build/deb}
# Relative to where it was asked for, not to the checkout this cds into.
case $build in
/*) ;;
*) build=$PWD/$build ;;
esac
buildable_path "$here" || exit 1
buildable_path "$build" || exit 1

need_packages cmake g++ make libncurses-dev dpkg-dev file
umask 022
CDPATH= cd -- "$here"  # dpkg-buildflags maps the current directory out of the debug paths
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" --target lanzor -j"$(nproc)" >/dev/null
# CPack finds the staged files by a pattern that begins with the packing
# directory's path, so a [ or ] there gives an empty package: it packs in a
# directory of its own, which also holds nothing of an earlier run for CPack
# to count into Installed-Size.
pack=$(mktemp -d)
trap 'rm -rf "$pack"' EXIT
trap 'exit 1' HUP INT TERM
CDPATH= cd -- "$build"
log=$(cpack -G DEB -B "$pack" 2>&1) || { printf '%s\n' "$log" >&2; exit 1; }
deb=$(printf '%s\n' "$log" | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
mv -f -- "$deb" "$build/"
printf '%s\n' "$build/${deb##*/}"
