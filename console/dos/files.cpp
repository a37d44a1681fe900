#include "console/dos/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace lanzor::dos {

namespace {

// The files this run made: the name, the file it names (device and inode),
// and a descriptor that holds the file's lock for as long as it is ours. The
// lock tells another Lanzor in the same directory that the file is live;
// a file of a run that was killed has none, so it is stale.
constexpr int kOwnSlots = 4;
constexpr size_t kOwnPath = 256;
struct Own {
    char path[kOwnPath];
    dev_t dev;
    ino_t ino;
    int lock;
};
Own own_files[kOwnSlots];
volatile sig_atomic_t own_used[kOwnSlots];

// The signals that end the program run remove_own_files(): they wait while
// the table changes.
class FatalSignalsHeld {
public:
    FatalSignalsHeld() {
        sigset_t fatal;
        sigemptyset(&fatal);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&fatal, sig);
        ::sigprocmask(SIG_BLOCK, &fatal, &before_);
    }
    ~FatalSignalsHeld() {
        const int err = errno;
        ::sigprocmask(SIG_SETMASK, &before_, nullptr);
        errno = err;
    }
    FatalSignalsHeld(const FatalSignalsHeld&) = delete;
    FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

private:
    sigset_t before_;
};

int own_slot(const char* path) {
    for (int i = 0; i < kOwnSlots; ++i)
        if (own_used[i] && std::strcmp(own_files[i].path, path) == 0) return i;
    return -1;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the name only while it still names the file this run made: one
// put there in its place while the game ran stays. Async-signal-safe.
int release_own(int i) {
    Own& o = own_files[i];
    struct stat st;
    int r = -1;
    if (::fstatat(AT_FDCWD, o.path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (st.st_dev == o.dev && st.st_ino == o.ino) r = ::unlink(o.path);
        else errno = ENOENT;
    }
    const int err = errno;
    // Only now, with the name gone, may another Lanzor take it.
    ::close(o.lock);
    own_used[i] = 0;
    errno = err;
    return r;
}

// Held while this run makes its file, judges one it found there, or removes
// a stale one. A file just made is visible before its lock is taken, so
// another Lanzor must not judge it in between. Every hold is a few system
// calls long: a directory locked for longer counts as in use (EBUSY), and
// no one can keep the program waiting on it with its fatal signals held.
class DirectoryLock {
public:
    explicit DirectoryLock(const std::string& dir) {
        fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
        for (int tries = 0; fd_ >= 0 && !held_; ++tries) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
            } else if (errno != EWOULDBLOCK) {
                // A file system without flock could not lock the file
                // either: nothing would tell a live file from a stale one.
                break;
            } else if (tries == 200) {
                errno = EBUSY;
                break;
            } else {
                const struct timespec pause { 0, 5'000'000 };
                ::nanosleep(&pause, nullptr);
            }
        }
    }
    ~DirectoryLock() {
        const int err = errno;
        if (fd_ >= 0) ::close(fd_);
        errno = err;
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool held() const { return held_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

enum class Stale { gone, removed, refused };

// Whether the file open at fd holds bytes of ours: none at all (a run killed
// between making its file and writing it leaves it empty), or bytes that
// ours takes for its own. One larger than anything judged is not.
bool holds_ours(int fd, off_t size, OwnBytes ours) {
    if (size == 0) return true;
    if (!ours || size > static_cast<off_t>(kMostJudged)) return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return ours(bytes);
}

// name is taken in dir, whose lock is held. A stale file of a killed run
// (regular, one link, nobody's lock on it, and bytes of ours) is removed,
// under its own lock too, so that a new one can be made in its place. A live
// one gives EBUSY; anything else, the reason it is not ours to remove.
// Nothing of what stands there is ever opened for writing.
Stale remove_stale(int dir, const char* name, OwnBytes ours) {
    struct stat st;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Stale::gone : Stale::refused;
    if (S_ISLNK(st.st_mode)) return errno = ELOOP, Stale::refused;
    if (S_ISDIR(st.st_mode)) return errno = EISDIR, Stale::refused;
    if (!S_ISREG(st.st_mode)) return errno = EEXIST, Stale::refused;  // a FIFO, a device
    // Non-blocking, should a FIFO have taken its place since.
    const int old = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0) return errno == ENOENT ? Stale::gone : Stale::refused;
    Stale t = Stale::refused;
    struct stat os, now;
    if (::fstat(old, &os) != 0 || !same_file(os, st)) {
        t = Stale::gone;
    } else if (::flock(old, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) errno = EBUSY;
    } else if (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(now, os)) {
        t = Stale::gone;
    } else if (::fstat(old, &os) != 0 || os.st_nlink != 1) {
        errno = EMLINK;  // a hard link: another file's content
    } else if (!holds_ours(old, os.st_size, ours)) {
        errno = ENOTEMPTY;  // someone's own file that happens to have the name
    } else if (::unlinkat(dir, name, 0) == 0 || errno == ENOENT) {
        t = Stale::removed;
    }
    const int err = errno;
    ::close(old);
    errno = err;
    return t;
}

// A new file for path, made at its name and locked there under the
// directory's lock, so no other Lanzor ever sees it unlocked. Made in place
// rather than renamed into place: FAT and exFAT through FUSE take no
// RENAME_NOREPLACE and no link(), and fusefat sends what is written after a
// rename to a stray entry.
int create_own(const char* path, int flags, int mode, OwnBytes ours) {
    if (std::strlen(path) >= kOwnPath) return errno = ENAMETOOLONG, -1;
    int slot = -1;
    for (int i = 0; i < kOwnSlots && slot < 0; ++i)
        if (!own_used[i]) slot = i;
    if (slot < 0) return errno = EMFILE, -1;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const DirectoryLock dir(std::string(path, slash ? static_cast<size_t>(slash - path + 1) : 0));
    if (!dir.held()) return -1;

    int fd = -1;
    for (int tries = 0; fd < 0; ++tries) {
        if (tries == 8) return errno = EBUSY, -1;  // the name keeps changing under us
        fd = ::openat(dir.fd(), name,
                      O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_NOCTTY | O_CLOEXEC | (flags & O_APPEND),
                      static_cast<mode_t>(mode) & 07777);
        if (fd < 0 && (errno != EEXIST || remove_stale(dir.fd(), name, ours) == Stale::refused)) return -1;
    }
    Own& o = own_files[slot];
    struct stat st;
    if (::fstat(fd, &st) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        (o.lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) {
        const int err = errno;
        ::unlinkat(dir.fd(), name, 0);
        ::close(fd);
        errno = err;
        return -1;
    }
    std::strcpy(o.path, path);
    o.dev = st.st_dev;
    o.ino = st.st_ino;
    own_used[slot] = 1;
    return fd;
}

}  // namespace

int open(const char* path, int flags, int mode, OwnBytes ours) {
    // A signal between making the file and noting it as ours would leave it behind.
    FatalSignalsHeld held;
    if (flags & O_CREAT) return create_own(path, flags, mode, ours);
    return ::open(path, flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int write(int handle, const void* buf, unsigned n) {
    if (handle < 0) {
        errno = EBADF;
        return -1;
    }
    // Past a file-size limit SIGXFSZ would end the program on the spot, with
    // the terminal raw and the file half written; ignored, the write comes
    // back short and the caller reports it.
    struct sigaction ign {};
    struct sigaction old {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGXFSZ, &ign, &old);
    const char* p = static_cast<const char*>(buf);
    unsigned done = 0;
    int result = 0;
    while (done < n) {
        const ssize_t w = ::write(handle, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            result = -1;
            break;
        }
        if (w == 0) break;
        done += static_cast<unsigned>(w);
    }
    const int err = errno;
    ::sigaction(SIGXFSZ, &old, nullptr);
    errno = err;
    return (result < 0 && done == 0) ? -1 : static_cast<int>(done);
}

int close(int handle) { return ::close(handle); }

int unlink(const char* path) {
    FatalSignalsHeld held;
    const int i = own_slot(path);
    if (i < 0) return errno = ENOENT, -1;
    return release_own(i);
}

void remove_own_files() {
    const int err = errno;
    for (int i = 0; i < kOwnSlots; ++i)
        if (own_used[i]) release_own(i);
    errno = err;
}

}  // namespace lanzor::dos
