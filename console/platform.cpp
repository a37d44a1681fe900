#include "platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conio.h"

extern char** environ;

namespace lanzor {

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

// lib/lanzor beside the program's bin directory. A name holding ':' would
// split into other PATH entries, so such a directory counts as none.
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
    if (::stat(pieces.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        pieces.find(':') != std::string::npos)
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

// The environment with the search path of command_search_path. A current
// directory whose name holds ':' would split into other PATH entries, so "."
// stands for it then.
std::vector<std::string> environment_with_cwd_on_path() {
    std::string here;
    if (char* cwd = ::getcwd(nullptr, 0)) {
        here = cwd;
        std::free(cwd);
    }
    if (here.empty() || here.find(':') != std::string::npos) here = ".";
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

constexpr int kOwnSlots = 4;
constexpr size_t kOwnPath = 256;
char own_path[kOwnSlots][kOwnPath];
volatile sig_atomic_t own_used[kOwnSlots];

void own(const char* path) {
    if (std::strlen(path) >= kOwnPath) return;
    for (int i = 0; i < kOwnSlots; ++i)
        if (own_used[i] && std::strcmp(own_path[i], path) == 0) return;
    for (int i = 0; i < kOwnSlots; ++i)
        if (!own_used[i]) {
            std::strcpy(own_path[i], path);
            own_used[i] = 1;
            return;
        }
}

void disown(const char* path) {
    for (int i = 0; i < kOwnSlots; ++i)
        if (own_used[i] && std::strcmp(own_path[i], path) == 0) own_used[i] = 0;
}

}  // namespace

int open(const char* path, int flags, int mode) {
    // A signal between creating the file and noting it as ours would leave it
    // behind, so the signals that end the program wait until it is noted.
    sigset_t fatal, before;
    sigemptyset(&fatal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&fatal, sig);
    ::sigprocmask(SIG_BLOCK, &fatal, &before);
    const int fd = ::open(path, flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int err = errno;
    if (fd >= 0 && (flags & O_CREAT)) own(path);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return fd;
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
    const int r = ::unlink(path);
    disown(path);
    return r;
}

void remove_own_files() {
    for (int i = 0; i < kOwnSlots; ++i)
        if (own_used[i]) {
            ::unlink(own_path[i]);
            own_used[i] = 0;
        }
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

void exit(int status) {
    std::fflush(stdout);
    if (Backend* be = console().backend) be->terminate(status);
    remove_own_files();
    std::exit(status);
}

}  // namespace lanzor
