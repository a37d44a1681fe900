#!/usr/bin/env bash
# tools/deb.sh makes a Debian package that holds what it should, with the
# modes and owner Debian wants, declares the libraries the program links and
# the engines it runs, and that lintian finds no error or warning in.
set -euo pipefail
src=$(CDPATH= cd -- "$(dirname -- "$0")/../.." && pwd)
. "$src/tools/setup.sh"
command -v lintian >/dev/null || need_packages lintian
fail() { echo "FAIL [package]: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Typed from the checkout's parent, with CDPATH leading cd astray, into a
# build directory with glob syntax in its path.
mkdir -p "$tmp/decoy/${src##*/}/tools"
deb=$(CDPATH= cd -- "$src/.." && CDPATH="$tmp/decoy" sh "${src##*/}/tools/deb.sh" "$tmp/build [x]")
[[ -f $deb ]] || fail "tools/deb.sh printed no package: [$deb]"

# Every file of the package, with its mode (and a link's target).
expected=(
    "-rwxr-xr-x ./usr/games/lanzor"
    "-rwxr-xr-x ./usr/lib/lanzor/doom"
    "-rwxr-xr-x ./usr/lib/lanzor/dosbox"
    "-rw-r--r-- ./usr/lib/lanzor/engine"
    "-rwxr-xr-x ./usr/lib/lanzor/modem"
    "-rwxr-xr-x ./usr/lib/lanzor/sersetup"
    "-rw-r--r-- ./usr/share/man/man6/lanzor.6.gz"
    "-rw-r--r-- ./usr/share/doc/lanzor/copyright"
    "-rw-r--r-- ./usr/share/doc/lanzor/changelog.Debian.gz"
)
contents=$(dpkg-deb --contents "$deb")
got=$(awk '$1 !~ /^d/ { $2 = $3 = $4 = $5 = ""; print }' <<<"$contents" | tr -s ' ' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
[[ $got == "$want" ]] || fail "the files: got
$got
want
$want"
[[ $contents != *" ./usr/bin/"* ]] || fail "a /usr/bin in a games package"
bad_dirs=$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' <<<"$contents")
[[ -z $bad_dirs ]] || fail "directories not 755: $bad_dirs"
not_root=$(awk '$2 != "root/root"' <<<"$contents")
[[ -z $not_root ]] || fail "not owned by root: $not_root"

field() { dpkg-deb --field "$deb" "$1"; }
version=$(sed -n 's/^project(lanzor VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[[ -n $version ]] || fail "no project VERSION in CMakeLists.txt"
[[ $(field Package) == lanzor ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version-1" ]] || fail "Version: $(field Version), want $version-1"
[[ $(field Section) == games ]] || fail "Section: $(field Section)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) == *"<"*@*">" ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Recommends) == "chocolate-doom | crispy-doom | dsda-doom | woof-doom, freedoom" ]] ||
    fail "Recommends: $(field Recommends)"
(($(field Description | wc -l) > 3)) || fail "no long description: $(field Description)"

dpkg-deb --extract "$deb" "$tmp/root"
program=$tmp/root/usr/games/lanzor
[[ $("$program" --version) == "lanzor $version" ]] || fail "the packaged program: $("$program" --version)"
page=$(zcat "$tmp/root/usr/share/man/man6/lanzor.6.gz")
[[ $page == "$(sed "s/@PROJECT_VERSION@/$version/" "$src/docs/lanzor.6.in")" ]] ||
    fail "the packaged manual page is not docs/lanzor.6.in of version $version"

# Depends names the package of every library the program links directly.
depends=$(field Depends)
owner() {  # a library's package, by the path the loader finds it at
    local path=$1 p
    for p in "$path" "/usr$path" "$(realpath "$path")"; do
        dpkg -S "$p" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . && return 0
    done
    return 1
}
libraries=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
[[ -n $libraries ]] || fail "the program links no library?"
for lib in $libraries; do
    path=$(ldd "$program" | awk -v lib="$lib" '$1 == lib { print $3 }')
    pkg=$(owner "$path") || fail "no package owns $lib ($path)"
    [[ ", $depends," == *", $pkg ("* || ", $depends," == *", $pkg,"* ]] ||
        fail "Depends [$depends] lacks $pkg, which holds $lib"
done
# And libtinfo, which it opens at run time.
[[ ", $depends," == *", libtinfo6"[\ ,]* ]] || fail "Depends [$depends] lacks libtinfo6"

# lintian as root only says it would rather not be. No warning either, but
# the one every first upload has until it closes its ITP bug.
status=0
lintian_out=$(lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" 2>&1) || status=$?
lintian_out=$(grep -v 'running with root privileges' <<<"$lintian_out" || true)
[[ $status == 0 && -z $lintian_out ]] || fail "lintian (status $status): $lintian_out"
