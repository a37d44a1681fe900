#include "console/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/screen/clock.h"
#include "console/terminal/signals.h"

namespace lanzor::session {

namespace {

// Bytes written from signal handlers: fixed storage, filled in begin(). Two
// buffers: set_restore() fills the one not in use, then switches, so a
// handler never sees a half-written one.
constexpr size_t kRestoreMax = 64;
struct Restore {
    char bytes[kRestoreMax];
    size_t len;
};
Restore restores[2];
volatile sig_atomic_t restore_in_use = 0;

bool fill_restore(Restore& r, std::string_view bytes) {
    if (bytes.size() > kRestoreMax) return false;
    std::memcpy(r.bytes, bytes.data(), bytes.size());
    r.len = bytes.size();
    return true;
}

// Cursor to the first column below the 80x25 screen, on a line of its own.
constexpr char kBelowScreen[] = "\x1b[25;1H\r\n";

struct termios saved_modes;
struct termios raw_modes;
bool begun = false;
int pipe_fds[2] = {-1, -1};
// The launcher's own open file description of the terminal, non-blocking, for
// the bytes that give the terminal back: a terminal whose output has stalled
// must not hold the way out. The standard descriptors share their description
// with the user's shell, so O_NONBLOCK is never set on them. -1: none.
int out_fd = -1;
constexpr long kPutDeadlineMs = 1000;
// Faults such as a stack overflow need a stack of their own for the handler.
alignas(16) char fault_stack[64 * 1024];

// Set in begin(), before any handler that calls it is installed.
void (*cleanup_fn)() = nullptr;

void clean_up() {
    if (cleanup_fn) cleanup_fn();
}

volatile sig_atomic_t released_flag = 0;
// The failure pause holds the terminal in pause_modes.
volatile sig_atomic_t paused_flag = 0;
struct termios pause_modes;
// Set once the program is on its way out: nothing may put raw mode back.
volatile sig_atomic_t ending_flag = 0;
volatile sig_atomic_t resized_flag = 0;
volatile sig_atomic_t continued_flag = 0;
// Set before every byte put in the wake pipe and cleared only before the
// pipe is emptied: while it is clear the pipe holds nothing, and there is
// nothing to read.
volatile sig_atomic_t woken_flag = 0;

// Writes what the terminal takes before the deadline. Async-signal-safe.
void put(const char* p, size_t n) {
    const int fd = out_fd >= 0 ? out_fd : STDOUT_FILENO;
    const long until = now_ms() + kPutDeadlineMs;
    while (n > 0) {
        // Without a descriptor of its own a write could block: wait for room first.
        if (fd == STDOUT_FILENO) {
            pollfd pfd{fd, POLLOUT, 0};
            const long left = until - now_ms();
            if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0) return;
        }
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd pfd{fd, POLLOUT, 0};
            const long left = until - now_ms();
            if (left <= 0) return;
            ::poll(&pfd, 1, static_cast<int>(left));
            continue;
        }
        return;  // the terminal is gone: nothing more to do for it
    }
}

void wake() {
    woken_flag = 1;
    const char b = 1;
    (void)!::write(pipe_fds[1], &b, 1);  // a full pipe already wakes the reader
}

// Delivers sig with its default action, from inside its own handler; the
// handler it replaced goes into *was when asked for.
void raise_default(int sig, struct sigaction* was) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, was);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(sig);
}

[[noreturn]] void die_by(int sig) {
    raise_default(sig, nullptr);
    ::_exit(128 + sig);  // only if the signal does not end a program
}

// The clean-up first: the files are what must not be left behind whatever
// the terminal does, and a game still running must not change the
// terminal's modes after they have been put back.
void on_fatal(int sig) {
    ending_flag = 1;
    clean_up();
    leave(true);
    die_by(sig);
}

// Back from a stop: the program's modes again, unless a child owns the
// terminal (the launcher that waits for it hands it on) or the program is
// ending. Only from the foreground: a job sent on with bg, or given a
// SIGCONT out of the blue, stops again and touches nothing.
void take_back() {
    const struct termios* modes = paused_flag ? &pause_modes : released_flag ? nullptr : &raw_modes;
    if (!modes) return;
    if (ending_flag || !stop_until_foreground(0)) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, modes);
    continued_flag = 1;
    wake();
}

// Ctrl-Z: stop with the terminal given back, then take it again. The kernel
// drops the stop for an orphaned process group, so the terminal is taken
// back here whether or not a SIGCONT came. The pause has drawn nothing to
// put back, and a child's modes are its own.
void on_stop(int sig) {
    const int saved_errno = errno;
    if (!released_flag) leave(true);
    else if (paused_flag && holds_terminal(0)) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    stop_by(sig);
    take_back();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    take_back();
    errno = saved_errno;
}

// What a game left behind that holds nothing of the terminal is the user's
// and runs on; the launcher, its subreaper, reaps it when it ends. While a
// child runs the launcher waits for that one itself.
void on_child_ended(int) {
    const int saved_errno = errno;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
    errno = saved_errno;
}

void on_resize(int) {
    const int saved_errno = errno;
    resized_flag = 1;
    wake();
    errno = saved_errno;
}

bool install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // A fatal signal must not interrupt the restore of another.
    for (int s = 1; s < signal_limit(); ++s)
        if (ends_program(s) || s == SIGTSTP) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART | (is_fault(sig) ? SA_ONSTACK : 0);
    return ::sigaction(sig, &sa, nullptr) == 0;
}

bool ignored(int sig) {
    struct sigaction now {};
    return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// A descriptor of the launcher's own on the terminal of standard output.
int open_own_terminal() {
    char name[256];
    if (::ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) return -1;
    const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat mine, theirs;
    // The same terminal, not another that has taken its name.
    if (::fstat(fd, &mine) != 0 || ::fstat(STDOUT_FILENO, &theirs) != 0 || mine.st_rdev != theirs.st_rdev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool begin(std::string_view restore, void (*cleanup)(), std::string* why) {
    cleanup_fn = cleanup;
    if (!fill_restore(restores[restore_in_use], restore)) {
        *why = "terminal restore sequence too long";
        return false;
    }

    if (::tcgetattr(STDIN_FILENO, &saved_modes) != 0) {
        *why = std::string("cannot read the terminal modes: ") + std::strerror(errno);
        return false;
    }
    raw_modes = saved_modes;
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // keys echo only where the program draws them
    raw_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // every key at once, not a line at a time
    raw_modes.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl-S and Ctrl-Q are keys, not a frozen screen
    raw_modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter stays 13 and Ctrl-J stays 10, as on DOS
    // ISIG stays: Ctrl-C, Ctrl-Z and Ctrl-\ remain signals.
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;

    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        *why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    out_fd = open_own_terminal();
    stack_t alt{};
    alt.ss_sp = fault_stack;
    alt.ss_size = sizeof fault_stack;
    ::sigaltstack(&alt, nullptr);
    begun = true;
    bool ok = true;
    // A signal ignored when the program started stays ignored: it ends nothing.
    for (int sig = 1; sig < signal_limit(); ++sig)
        if (ends_program(sig) && !ignored(sig)) ok = install(sig, on_fatal) && ok;
    ok = install(SIGTSTP, on_stop) && ok;
    ok = install(SIGCONT, on_continue) && ok;
    ok = install(SIGWINCH, on_resize) && ok;
    ok = install(SIGCHLD, on_child_ended) && ok;
    if (!ok) {
        *why = std::string("cannot install the signal handlers: ") + std::strerror(errno);
        return false;
    }
    enter_raw();
    return true;
}

bool set_restore(std::string_view restore) {
    // Signals held: no handler runs between the fill and the switch, and
    // the switch cannot come between two handlers' writes.
    sigset_t all, was;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &was);
    const int next = 1 - restore_in_use;
    const bool ok = fill_restore(restores[next], restore);
    if (ok) restore_in_use = next;
    ::sigprocmask(SIG_SETMASK, &was, nullptr);
    return ok;
}

int wake_fd() { return pipe_fds[0]; }

int take_events() {
    if (!woken_flag) return 0;
    // Emptied before the events are taken: an event noted after this puts
    // a byte in the pipe again, which wakes the next wait.
    woken_flag = 0;
    char sink[64];
    while (::read(pipe_fds[0], sink, sizeof sink) > 0) {}
    int events = 0;
    if (resized_flag) {
        resized_flag = 0;
        events |= RESIZED;
    }
    if (continued_flag) {
        continued_flag = 0;
        events |= CONTINUED;
    }
    return events;
}

void enter_raw() { ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes); }

void leave(bool abnormal) {
    // From the background the bytes would land under the shell's prompt,
    // and tcsetattr would stop the program on its way out.
    if (!begun || !holds_terminal(0)) return;
    const Restore& r = restores[restore_in_use];
    put(r.bytes, r.len);
    if (abnormal) put(kBelowScreen, sizeof kBelowScreen - 1);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

void set_released(bool released) { released_flag = released ? 1 : 0; }

void begin_pause() {
    // Raw mode's keys, one at a time and unseen; the interrupt and quit keys
    // are read as keys, so they end the pause rather than the program.
    pause_modes = raw_modes;
    pause_modes.c_cc[VINTR] = _POSIX_VDISABLE;
    pause_modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    paused_flag = 1;
    if (holds_terminal(0)) ::tcsetattr(STDIN_FILENO, TCSANOW, &pause_modes);
}

bool ends_pause(unsigned char key) {
    for (const int k : {VINTR, VQUIT})
        if (saved_modes.c_cc[k] != _POSIX_VDISABLE && key == saved_modes.c_cc[k]) return true;
    return key == '\r' || key == '\n';
}

void end_pause() {
    paused_flag = 0;
    if (holds_terminal(0)) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

void end(int status, bool abnormal) {
    ending_flag = 1;
    clean_up();
    leave(abnormal);
    std::exit(status);
}

void end_by_signal(int sig) {
    ending_flag = 1;
    clean_up();
    leave(true);
    die_by(sig);
}

}  // namespace lanzor::session
