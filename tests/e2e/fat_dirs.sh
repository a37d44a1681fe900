#!/usr/bin/env bash
# A DOOM directory on a USB stick: FAT through fusefat (read-write only with
# rw+) and exFAT through exfat-fuse (on a loop device, as it runs as root on
# an image). Neither takes renameat2's RENAME_NOREPLACE or link(), and on
# fusefat data written after a rename lands in a stray entry. On each: a
# launch, a serial launch, a launch over the stale files of a killed run, and
# two Lanzors in the one directory, every case on a fresh image, unmounted
# and its loop device detached whatever happens. $1 is the lanzor binary.
set -euo pipefail
. "$(dirname "$0")/../support/tmux.sh" "$@"
command -v mkfs.vfat >/dev/null && command -v mkfs.exfat >/dev/null &&
    command -v fusefat >/dev/null && command -v mount.exfat-fuse >/dev/null ||
    need_packages dosfstools exfatprogs fusefat exfat-fuse
(($(id -u) == 0)) && [[ -c /dev/fuse ]] ||
    fail "needs root and /dev/fuse, for FUSE mounts and loop devices"

# What is mounted and attached now; at_exit undoes it, and so does each case.
mnt=$tmp/stick
loop=
mounted=0
unmount() {
    local i
    [[ -z $sock ]] || tm kill-server 2>/dev/null || true
    stop_child
    if ((mounted)); then
        # The panes' processes leave the mount as the server goes.
        for ((i = 0; i < 50; i++)); do
            umount "$mnt" 2>/dev/null && break
            sleep 0.1
        done
        ((i < 50)) || { echo "unmounting $mnt lazily" >&2; umount -l "$mnt"; }
        mounted=0
    fi
    [[ -z $loop ]] || losetup -d "$loop"
    loop=
}
at_exit() { unmount; }

# A fresh image of file system fs mounted at $mnt, a DOOM directory in it.
mount_stick() {  # vfat or exfat
    rm -f "$tmp/stick.img" && truncate -s 64M "$tmp/stick.img"
    mkdir -p "$mnt"
    case $1 in
        vfat)
            mkfs.vfat "$tmp/stick.img" >/dev/null
            fusefat -o rw+ "$tmp/stick.img" "$mnt" >"$tmp/mount.log" 2>&1
            ;;
        exfat)
            mkfs.exfat "$tmp/stick.img" >/dev/null
            loop=$(losetup -f --show "$tmp/stick.img")
            mount.exfat-fuse "$loop" "$mnt" >"$tmp/mount.log" 2>&1
            ;;
    esac
    mounted=1
    expect_eq "the file system" "$(stat -f -c %T "$mnt")" fuseblk
    dir=$mnt/DOOM
    mkdir "$dir"
    make_stand_ins "$dir"
}

# The first Lanzor's game has ended and its menu is back.
game_ended() {
    release_child
    wait_for "the game to end" child_ended
    wait_for "the menu back" has_text '(Level Selection)'
    wait_for "the files removed" launch_files_gone "$dir"
}

# Quits the Lanzor in the session t, its status 0 and its directory as it was.
quit() {
    keys q
    expect_exit 0
    expect_eq "the directory afterwards" "$(ls -A "$dir" | tr '\n' ' ')" "doom sersetup "
}

launch() {
    run_lanzor 80 25 "$dir"
    reach game
    child=$(child_pid doom)
    expect_eq "the game's arguments" "$(cat "$log/doom.args")" "@lanzor.bat"
    expect_eq "the response file" "$(cat "$log/doom.response")" " "
    game_ended
    quit
}

serial() {
    run_lanzor 80 25 "$dir"
    reach serial
    child=$(child_pid doom)
    expect_eq "sersetup's command line" "$(cat "$log/sersetup.args")" "-com1 @lanzor.bat"
    expect_eq "the response file" "$(cat "$log/doom.response")" " "
    expect_eq "the batch file" "$(cat "$log/doom.serial")" "sersetup -com1 @lanzor.bat"
    game_ended
    quit
}

# What a killed run left: longer than the new files, so a write through them
# would show.
stale() {
    printf '  -skill 5 -warp 1 9 -file AN_OLDER.WAD' >"$dir/lanzor.bat"
    printf 'sersetup -dial 5551234 -com4 @lanzor.bat' >"$dir/lanzor2.bat"
    serial
}

two() {
    local first_file
    run_lanzor 80 25 "$dir"
    reach game
    child=$(child_pid doom)
    first_file=$(stat -c '%i %s' "$dir/lanzor.bat")

    mkdir "$tmp/run2"
    tm new-session -d -s u -x 80 -y 25 -c "$dir" bash "$wrapper" --hold "$tmp/run2" env "$lanzor"
    in_pane u wait_for "the second title screen" has_text 'Press Any Key'
    in_pane u keys x
    in_pane u wait_for "the second menu" has_text '(Level Selection)'
    in_pane u keys Right Down Down Down Space Enter  # Ultra Violent
    in_pane u wait_for "the second dialog" has_text 'Play DooM With These Options? Y/N:'
    in_pane u keys y
    in_pane u wait_for "the reason" has_text \
        'Lanzor: lanzor.bat is in use by another Lanzor running DOOM from this directory.'
    expect_eq "the first Lanzor's lanzor.bat" "$(stat -c '%i %s' "$dir/lanzor.bat")" "$first_file"
    alive "$child" || fail "the first game ended"
    in_pane u keys Enter
    in_pane u wait_for "the second menu back" has_text '(Level Selection)'
    game_ended

    rm -f "$log/doom.pid"
    in_pane u keys Enter
    in_pane u wait_for "the second dialog again" has_text 'Play DooM With These Options? Y/N:'
    in_pane u keys y
    wait_for "the second game" test -s "$log/doom.pid"
    child=$(child_pid doom)
    expect_eq "the second game's response file" "$(cat "$log/doom.response")" "  -skill 4"
    release_child
    wait_for "the second game to end" child_ended
    in_pane u wait_for "the second menu back" has_text '(Level Selection)'
    wait_for "the second Lanzor's files removed" launch_files_gone "$dir"
    in_pane u keys q
    wait_for "the second Lanzor to end" test -s "$tmp/run2/status"
    expect_eq "the second Lanzor's exit status" "$(<"$tmp/run2/status")" 0
    rm -rf "$tmp/run2"
    quit
}

for fs in vfat exfat; do
    for case in launch serial stale two; do
        step="$fs: $case"
        mount_stick "$fs"
        "$case"
        unmount
    done
done
echo "fat_dirs: launch, serial launch, stale files and two Lanzors on FAT and exFAT through FUSE"
