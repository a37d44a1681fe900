#!/bin/sh
# Makes the Debian package of Lanzor, lanzor_VERSION-REVISION_ARCH.deb, with
# Debian's build flags, in build/deb (or the build directory given as $1),
# and prints its path.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tools/setup.sh"

need_packages cmake g++ make libncurses-dev dpkg-dev file
build=${1:-$here/build/deb}
umask 022
cd "$here"  # dpkg-buildflags maps the current directory out of the debug paths
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" --target lanzor -j"$(nproc)" >/dev/null
cd "$build"
# CPack counts what an earlier run left in its staging tree into Installed-Size.
rm -rf _CPack_Packages
log=$(cpack -G DEB 2>&1) || { printf '%s\n' "$log" >&2; exit 1; }
printf '%s\n' "$log" | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p'
