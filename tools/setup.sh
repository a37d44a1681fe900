# Shared by the scripts that build Lanzor (run.sh, test.sh, tools/deb.sh).

# Installs the Debian packages named in "$@" that are not installed yet.
need_packages() {
    missing=""
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $pkg"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        as_root=""
    elif command -v sudo >/dev/null 2>&1; then
        as_root="sudo"
    else
        echo "These Debian packages are needed:$missing (run as root or install sudo)" >&2
        return 1
    fi
    echo "Installing:$missing" >&2
    export DEBIAN_FRONTEND=noninteractive
    $as_root apt-get update -qq &&
        $as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
}

# Fails, saying why, for a directory the build reads or writes whose path
# the build tools misread: CMake splits its lists at ";", takes "\" for "/"
# and writes '"' unescaped into scripts of its own; make reads ":" and "$("
# as its own syntax; neither takes a newline.
buildable_path() {  # directory
    case $1 in
    *[\"\;\\:]* | *"\$("* | *"
"*)
        printf '%s: cannot build Lanzor in %s: CMake and make take no path that holds ", ;, \\, :, $( or a newline\n' \
            "${0##*/}" "$1" >&2
        return 1
        ;;
    esac
}
