#include "console/dos/fence.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lanzor::dos::fence {

namespace {

volatile sig_atomic_t resized = 0;
void on_resize(int) { resized = 1; }

// The monitor ends as its game did: by the same signal (without a core of
// its own) or with the same status.
[[noreturn]] void end_as(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(sig, &dfl, nullptr);
        sigset_t just;
        sigemptyset(&just);
        sigaddset(&just, sig);
        ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
        ::raise(sig);
        ::_exit(128 + sig);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

void write_all(int fd, const void* p, size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::write(fd, c, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        c += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace

bool is_virtual_console(int fd) {
    int mode = 0;
    return ::ioctl(fd, KDGKBMODE, &mode) == 0;
}

bool open_pty(Pty* pty) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    struct termios modes;
    winsize ws{};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, pty->slave, sizeof pty->slave) != 0) {
        const int err = errno;
        ::close(master);
        errno = err;
        return false;
    }
    // A master's modes and size are its slave's.
    if (::tcgetattr(STDIN_FILENO, &modes) == 0) ::tcsetattr(master, TCSANOW, &modes);
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) ::ioctl(master, TIOCSWINSZ, &ws);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    pty->master = master;
    return true;
}

void run_monitor(const Pty& pty, const char* const argv[], char* const envp[], int report_fd,
                 void (*exec_game)(const char* const argv[], char* const envp[], int report_fd,
                                   pid_t monitor)) {
    // Nothing but SIGKILL ends the monitor: it goes when its game does.
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    int report[2] = {0, 0};
    auto fail = [&](int err) {
        report[1] = err;
        write_all(report_fd, report, sizeof report);
        ::_exit(127);
    };
    ::close(pty.master);
    if (::setsid() < 0) fail(errno);
    const int slave = ::open(pty.slave, O_RDWR | O_CLOEXEC);
    if (slave < 0) fail(errno);
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) fail(errno);
    // The slave alone on the standard descriptors: nothing of the user's
    // terminal, nor of Lanzor's, reaches the game.
    for (int fd = 0; fd < 3; ++fd)
        if (::dup2(slave, fd) < 0) fail(errno);
    if (slave > 2) ::close(slave);
    if (report_fd > 3) ::close_range(3, static_cast<unsigned>(report_fd - 1), 0);
    ::close_range(static_cast<unsigned>(report_fd + 1), ~0U, 0);
    int exec_report[2];
    if (::pipe2(exec_report, O_CLOEXEC) != 0) fail(errno);
    const pid_t monitor = ::getpid();
    const pid_t game = ::fork();
    if (game < 0) fail(errno);
    if (game == 0) {
        ::close(exec_report[0]);
        ::close(report_fd);
        exec_game(argv, envp, exec_report[1], monitor);
    }
    ::close(exec_report[1]);
    ::setpgid(game, game);
    ::tcsetpgrp(STDIN_FILENO, game);  // SIGTTOU is blocked
    int err = 0;
    ssize_t got;
    do got = ::read(exec_report[0], &err, sizeof err);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof err)) err = 0;
    ::close(exec_report[0]);
    report[0] = game;
    report[1] = err;
    write_all(report_fd, report, sizeof report);
    ::close(report_fd);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(game, &status, WUNTRACED);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ::_exit(1);
        if (WIFSTOPPED(status)) {
            // Lanzor sees the monitor stop, stops too, and continues it on fg.
            ::kill(monitor, SIGSTOP);
            ::kill(-game, SIGCONT);
            continue;
        }
        // Leaving the session hangs up what the game left in its group.
        end_as(status);
    }
}

Relay::Relay(int master) : master_(master), out_(STDOUT_FILENO) {
    ::tcgetattr(STDIN_FILENO, &user_);
    make_raw();
    // A description of Lanzor's own: O_NONBLOCK on the shared one would be
    // the user's shell's too.
    const int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat mine, theirs;
    if (fd >= 0 && ::fstat(fd, &mine) == 0 && ::fstat(STDOUT_FILENO, &theirs) == 0 &&
        mine.st_rdev == theirs.st_rdev && S_ISCHR(mine.st_mode)) {
        out_ = fd;
        own_out_ = true;
    } else if (fd >= 0) {
        ::close(fd);
    }
    // SIGWINCH let in only while the relay waits, so none is missed.
    struct sigaction sa {};
    sa.sa_handler = on_resize;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, &old_winch_);
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    ::sigprocmask(SIG_BLOCK, &winch, &old_mask_);
    resized = 0;
}

Relay::~Relay() {
    give_back();
    ::close(master_);
    if (own_out_) ::close(out_);
    ::sigaction(SIGWINCH, &old_winch_, nullptr);
    ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    // What the terminal's size did meanwhile is the program's to learn again.
    if (resized) ::raise(SIGWINCH);
}

void Relay::take() {
    if (taken_ || ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
    ::tcgetattr(STDIN_FILENO, &user_);
    make_raw();
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_);
    ::tcgetattr(STDIN_FILENO, &raw_);  // as the terminal keeps them, for the guard's comparison
    taken_ = true;
    copy_size();
}

void Relay::give_back() {
    if (!taken_) return;
    taken_ = false;
    // From the background the modes are the shell's by now.
    if (::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) ::tcsetattr(STDIN_FILENO, TCSANOW, &user_);
}

// Every key as it comes, none a signal: the pty's own modes make those.
// No output processing either: the pty has done it, and doing it twice
// cost a third of the relay's throughput.
void Relay::make_raw() {
    raw_ = user_;
    ::cfmakeraw(&raw_);
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;
}

void Relay::copy_size() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) ::ioctl(master_, TIOCSWINSZ, &ws);
}

void Relay::read_master() {
    while (master_open_ && out_len_ < kOut) {
        if (out_at_ > 0 && out_at_ + out_len_ == kOut) {
            std::memmove(out_buf_, out_buf_ + out_at_, out_len_);
            out_at_ = 0;
        }
        const ssize_t n = ::read(master_, out_buf_ + out_at_ + out_len_, kOut - out_at_ - out_len_);
        if (n > 0) {
            out_len_ += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO (or an end) once no one holds the slave: nothing more will come.
        if (n == 0 || errno != EAGAIN) master_open_ = false;
        return;
    }
}

// One write of what waits for the user's terminal; false when it took none.
bool Relay::flush_once() {
    if (out_len_ == 0 || !user_open_) return false;
    const ssize_t w =
        ::write(out_, out_buf_ + out_at_, own_out_ ? out_len_ : std::min<size_t>(out_len_, 256));
    if (w > 0) {
        out_at_ += static_cast<size_t>(w);
        out_len_ -= static_cast<size_t>(w);
        if (out_len_ == 0) out_at_ = 0;
        return true;
    }
    if (w < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    user_open_ = false;  // the terminal has gone: what the game writes goes nowhere
    out_len_ = out_at_ = 0;
    return false;
}

void Relay::pump(const sigset_t& waiting) {
    if (resized) {
        resized = 0;
        copy_size();
    }
    pollfd fds[3];
    int n = 0, in = -1, pty = -1, out = -1;
    if (taken_ && user_open_ && in_len_ < kIn) {
        in = n;
        fds[n++] = {STDIN_FILENO, POLLIN, 0};
    }
    if (master_open_) {
        short events = 0;
        if (out_len_ < kOut) events |= POLLIN;
        if (in_len_ > 0) events |= POLLOUT;
        pty = n;
        fds[n++] = {master_, events, 0};
    }
    if (out_len_ > 0 && user_open_) {
        out = n;
        fds[n++] = {out_, POLLOUT, 0};
    }
    sigset_t mask = waiting;
    sigdelset(&mask, SIGWINCH);
    if (::ppoll(fds, static_cast<nfds_t>(n), nullptr, &mask) <= 0) return;
    if (in >= 0 && fds[in].revents) {
        const ssize_t r = ::read(STDIN_FILENO, in_ + in_len_, kIn - in_len_);
        if (r > 0) in_len_ += static_cast<size_t>(r);
        else if (r == 0 || (errno != EINTR && errno != EAGAIN)) user_open_ = false;
    }
    if (pty >= 0 && fds[pty].revents) {
        if (fds[pty].revents & POLLOUT) {
            const ssize_t w = ::write(master_, in_, in_len_);
            if (w > 0) {
                in_len_ -= static_cast<size_t>(w);
                std::memmove(in_, in_ + w, in_len_);
            }
        }
        if (fds[pty].revents & (POLLIN | POLLHUP | POLLERR)) read_master();
        // A hang-up with nothing left to read: the master leaves the poll.
        if ((fds[pty].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[pty].revents & POLLIN))
            master_open_ = false;
    }
    // What has just come goes out at once, without another wait for room.
    if ((out >= 0 && fds[out].revents) || out_len_ > 0) flush_once();
}

void Relay::drain(const sigset_t& waiting, const volatile sig_atomic_t& stop) {
    // As much as the pty can hold once its writers have gone, and no more: a
    // leftover that writes on must not keep the menu away.
    size_t budget = 1 << 20;
    for (;;) {
        const size_t before = out_len_;
        if (budget > 0) read_master();
        budget -= std::min(budget, out_len_ - before);
        if (out_len_ == 0 || !user_open_ || stop) return;
        if (flush_once()) continue;
        pollfd pfd{out_, POLLOUT, 0};
        sigset_t mask = waiting;
        sigdelset(&mask, SIGWINCH);
        if (::ppoll(&pfd, 1, nullptr, &mask) < 0 && errno != EINTR) return;
    }
}

}  // namespace lanzor::dos::fence
