# Shared by the scripts that must run where nothing can leave the machine:
# the script again, inside namespaces of its own (as root, else as root of a
# user namespace). Source it after what must be installed first (the
# namespace reaches no registry), then drop the mark it adds:
#   . "$(dirname "$0")/../support/namespace.sh" FLAGS "$@"; shift
# FLAGS are unshare's: n for the network, mn with a mount namespace too.
if [[ ${2:-} != --inside ]]; then
    for how in "-$1" "-r$1"; do
        if unshare "$how" true 2>/dev/null; then exec unshare "$how" bash "$0" --inside "${@:2}"; fi
    done
    echo "FAIL [$(basename "$0" .sh)]: unshare can make no namespace (-$1) here" >&2
    exit 1
fi

# Loopback up, and nothing else there to reach.
loopback_alone() {
    ip link set lo up
    [[ $(ip -o link show | wc -l) == 1 ]] ||
        { echo "FAIL [$(basename "$0" .sh)]: not alone in a network namespace" >&2; exit 1; }
}
