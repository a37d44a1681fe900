#include "platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "conio.h"

extern char** environ;

namespace lanzor {

namespace dos {

// --- command processor -----------------------------------------------------

namespace {

constexpr size_t kMaxCommand = 123;  // the DOS command line limit

const char* command_processor() {
    const char* p = std::getenv("COMSPEC");
    return (p && *p) ? p : "/bin/sh";
}

// A command that is just the name of a batch file in the current directory.
bool names_batch_file(const char* command) {
    const size_t n = std::strlen(command);
    if (n < 5 || std::strpbrk(command, " \t/") != nullptr) return false;
    if (strcasecmp(command + n - 4, ".bat") != 0) return false;
    struct stat st;
    return ::stat(command, &st) == 0 && S_ISREG(st.st_mode);
}

// A name the command processor would not read as one PATH entry: ':' splits
// it, and dash reads an entry ending in "%func" (source the file as shell
// code) or "%builtin" (skip to the next entry) as a directive, not a name.
bool not_one_path_entry(const char* name) { return std::strpbrk(name, ":%") != nullptr; }

// lib/lanzor beside the program's bin directory; a name that is
// not_one_path_entry counts as none.
std::string pieces_beside_program() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    std::string dir(exe, static_cast<size_t>(n));
    dir.erase(dir.rfind('/') + 1);
    char* real = ::realpath((dir + "../lib/lanzor").c_str(), nullptr);
    if (!real) return "";
    std::string pieces = real;
    std::free(real);
    struct stat st;
    if (::stat(pieces.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || not_one_path_entry(pieces.c_str()))
        return "";
    return pieces;
}

std::string& pieces() {
    static std::string dir = pieces_beside_program();
    return dir;
}

// Debian's doom is the alternatives link itself, whatever it points to; a
// link of the user's own to the same engine is theirs.
bool holds_debian_doom(const std::string& entry) {
    struct stat debian, here;
    if (::lstat("/usr/games/doom", &debian) != 0) return false;
    const std::string doom = (entry.empty() ? "." : entry) + "/doom";
    return ::lstat(doom.c_str(), &here) == 0 && here.st_dev == debian.st_dev &&
           here.st_ino == debian.st_ino;
}

// The environment with the search path of command_search_path. "." stands
// for a current directory whose name is not_one_path_entry.
std::vector<std::string> environment_with_cwd_on_path() {
    std::string here = ".";
    if (char* cwd = ::getcwd(nullptr, 0)) {
        if (cwd[0] != '\0' && !not_one_path_entry(cwd)) here = cwd;
        std::free(cwd);
    }
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0) env.emplace_back(*e);
    env.push_back("PATH=" + command_search_path(here, std::getenv("PATH")));
    return env;
}

}  // namespace

const std::string& piece_directory() { return pieces(); }

void set_piece_directory(std::string dir) { pieces() = std::move(dir); }

std::string command_search_path(const std::string& here, const char* path) {
    const std::string rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    const std::string& own = pieces();
    std::string out = here;
    bool placed = own.empty();
    size_t from = 0;
    for (;;) {
        const size_t colon = rest.find(':', from);
        const std::string entry = rest.substr(from, colon == std::string::npos ? colon : colon - from);
        if (!placed && holds_debian_doom(entry)) {
            out += ":" + own;
            placed = true;
        }
        out += ":" + entry;
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    if (!placed) out += ":" + own;
    return out;
}

int system(const char* command) {
    if (std::strlen(command) > kMaxCommand) {
        errno = E2BIG;
        return -1;
    }
    const std::string proc = command_processor();
    const std::string batch = std::string("./") + command;
    std::vector<const char*> argv{proc.c_str()};
    if (names_batch_file(command)) {
        argv.push_back(batch.c_str());
    } else {
        argv.push_back("-c");
        argv.push_back(command);
    }
    argv.push_back(nullptr);

    std::vector<std::string> env = environment_with_cwd_on_path();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // PROC itself is looked up on the launcher's own PATH; the command it runs
    // sees the PATH given to the child.
    const ChildRun run = run_in_terminal(argv.data(), envp.data(), command);
    if (!run.started) {
        errno = run.error;
        return -1;
    }
    return 0;
}

// --- files ------------------------------------------------------------------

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
                const struct timespec pause {0, 5'000'000};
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

// name is taken in dir, whose lock is held. A stale file of a killed run
// (regular, one link, nobody's lock on it) is removed, under its own lock
// too, so that a new one can be made in its place. A live one gives EBUSY;
// anything else, the reason it is not ours to remove. Nothing of what stands
// there is ever opened for writing.
Stale remove_stale(int dir, const char* name) {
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
int create_own(const char* path, int flags, int mode) {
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
        if (fd < 0 && (errno != EEXIST || remove_stale(dir.fd(), name) == Stale::refused)) return -1;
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

int open(const char* path, int flags, int mode) {
    // A signal between making the file and noting it as ours would leave it behind.
    FatalSignalsHeld held;
    if (flags & O_CREAT) return create_own(path, flags, mode);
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
    struct sigaction ign {}, old {};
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

// --- drive and directory -------------------------------------------------------

// One file system, no drive letters: it is always drive C.
int getdisk() { return 2; }

char* getcwd(char* buf, int n) {
    if (n <= 0) return nullptr;
    return ::getcwd(buf, static_cast<size_t>(n));
}

// --- messages and exit -----------------------------------------------------------

namespace {
void bring_screen_up_to_date() {
    if (Backend* be = console().backend) be->present(console().screen);
}
}  // namespace

int printf(const char* format, ...) {
    bring_screen_up_to_date();
    va_list args;
    va_start(args, format);
    const int n = std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    return n;
}

void perror(const char* s) {
    const int err = errno;
    bring_screen_up_to_date();
    std::fprintf(stderr, "%s: %s\n", s, std::strerror(err));
    std::fflush(stderr);
    errno = err;
}

// The files go first, whatever the backend does on its way out.
void exit(int status) {
    std::fflush(stdout);
    remove_own_files();
    if (Backend* be = console().backend) be->terminate(status);
    std::exit(status);
}

}  // namespace dos
}  // namespace lanzor
