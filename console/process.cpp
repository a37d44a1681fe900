#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "backend.h"
#include "clock.h"
#include "display.h"
#include "platform.h"
#include "signals.h"

namespace lanzor {

namespace {

// The child leads a process group of its own, so a signal passed on reaches
// all it started: a command processor killed alone leaves its game running.
volatile sig_atomic_t child_group = 0;
volatile sig_atomic_t pending_signal = 0;

// How long a group that was asked to end may take before it is killed.
constexpr long kGraceMs = 3000;
// How long SIGKILL may take to empty the group (a process in an
// uninterruptible wait) before the launcher goes anyway.
constexpr long kKillWaitMs = 2000;

// The decimal number at p, or -1.
long number_at(const char*& p) {
    if (*p < '0' || *p > '9') return -1;
    long n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
    return n;
}

// Whether /proc/<pid>/stat shows a live process of the group.
bool live_member(const char* pid, pid_t group) {
    char path[32] = "/proc/";
    size_t len = 6;
    for (const char* p = pid; *p && len < sizeof path - 6; ++p) path[len++] = *p;
    for (const char* p = "/stat"; *p; ++p) path[len++] = *p;
    path[len] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char stat[512];
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (n <= 0) return false;
    stat[n] = '\0';
    // "pid (name) S ppid pgrp ...": the name may hold anything, so from its end.
    const char* p = nullptr;
    for (const char* q = stat; *q; ++q)
        if (*q == ')') p = q;
    if (!p || p[1] != ' ' || !p[2] || p[3] != ' ') return false;
    const char state = p[2];
    p += 4;
    if (number_at(p) < 0 || *p++ != ' ') return false;  // ppid
    return number_at(p) == group && state != 'Z' && state != 'X';
}

// Whether a process of the group still runs. A zombie has ended, though it
// stays in the group until init reaps it, which some inits do only now and
// then. Async-signal-safe: /proc is read with plain system calls.
bool group_alive(pid_t group) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return false;
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return true;
    alignas(8) char buf[4096];
    bool alive = false;
    while (!alive) {
        const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n && !alive;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buf + at);
            at += entry->d_reclen;
            if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') alive = live_member(entry->d_name, group);
        }
    }
    ::close(dir);
    return alive;
}

// Waits until no process of the group is left: sig first unless it has been
// sent already, SIGKILL once the grace time is over. Its leader is the
// launcher's child and is reaped here; the rest were left to init.
// Async-signal-safe.
void finish_group(pid_t group, int sig, bool sent) {
    if (group <= 0) return;
    if (!sent) ::kill(-group, sig);
    const long start = now_ms();
    bool killed = false;
    for (;;) {
        while (::waitpid(group, nullptr, WNOHANG) > 0) {}
        if (!group_alive(group)) return;
        const long spent = now_ms() - start;
        if (!killed && spent >= kGraceMs) {
            ::kill(-group, SIGKILL);
            killed = true;
        }
        if (spent >= kGraceMs + kKillWaitMs) return;
        const timespec tick{0, 20 * 1000 * 1000};
        ::nanosleep(&tick, nullptr);
    }
}

// A signal that would end the launcher while a child runs ends the child's
// group first: SIGHUP is passed on as itself, every other as SIGTERM.
void forward(int sig) {
    const int saved_errno = errno;
    if (!pending_signal) pending_signal = sig;
    if (child_group > 0) ::kill(-static_cast<pid_t>(child_group), sig == SIGHUP ? SIGHUP : SIGTERM);
    errno = saved_errno;
}

// Only there to cut the wait short when the child changes state.
void on_child(int) {}

// The signals that are let in only while the launcher waits for its child,
// so that none can slip in between looking and waiting.
sigset_t held_while_child_runs() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig = 1; sig < signal_limit(); ++sig)
        if (ends_program(sig) && !is_fault(sig)) sigaddset(&held, sig);
    sigaddset(&held, SIGCHLD);
    sigaddset(&held, SIGTTOU);
    return held;
}

// The terminal's keys go to group pgid: Ctrl-C and Ctrl-Z reach the child
// alone while it runs. SIGTTOU blocked lets a background group do it too.
void give_terminal(pid_t pgid) {
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    ::tcsetpgrp(STDIN_FILENO, pgid);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Signal dispositions while a child owns the terminal, undone afterwards.
// SIGINT and SIGQUIT are ignored, as by system(3): the terminal gives Ctrl-C
// to the child. Every other signal that would end the launcher is passed on
// (forward). Faults keep their handler, which ends the group itself. A
// signal ignored before stays ignored.
class ChildSignals {
public:
    ChildSignals() {
        struct sigaction ign {}, fwd {}, dfl {}, chld {};
        ign.sa_handler = SIG_IGN;
        fwd.sa_handler = forward;
        dfl.sa_handler = SIG_DFL;
        chld.sa_handler = on_child;
        sigemptyset(&ign.sa_mask);
        sigemptyset(&dfl.sa_mask);
        sigemptyset(&chld.sa_mask);
        fwd.sa_mask = held_while_child_runs();
        for (int sig = 1; sig < signal_limit(); ++sig) {
            const struct sigaction* now = nullptr;
            if (sig == SIGINT || sig == SIGQUIT) now = &ign;
            else if (ends_program(sig) && !is_fault(sig)) now = &fwd;
            else if (sig == SIGTSTP) now = &dfl;  // the launcher stops when Ctrl-Z has stopped the child
            else if (sig == SIGCHLD) now = &chld;
            if (!now || ::sigaction(sig, nullptr, &old_[sig]) != 0) continue;
            if (old_[sig].sa_handler == SIG_IGN && sig != SIGCHLD) continue;
            changed_[sig] = ::sigaction(sig, now, nullptr) == 0;
        }
    }
    ~ChildSignals() {
        for (int sig = 1; sig < kMaxSignals; ++sig)
            if (changed_[sig]) ::sigaction(sig, &old_[sig], nullptr);
    }
    ChildSignals(const ChildSignals&) = delete;
    ChildSignals& operator=(const ChildSignals&) = delete;

private:
    static constexpr int kMaxSignals = 65;
    struct sigaction old_[kMaxSignals] {};
    bool changed_[kMaxSignals] = {};
};

// Its group and the terminal are set on both sides of the fork, so neither
// order of the two processes can let the child read from the background.
[[noreturn]] void exec_child(const char* const argv[], char* const envp[], int report_fd,
                             bool foreground, pid_t launcher) {
    ::setpgid(0, 0);
    if (foreground) ::tcsetpgrp(STDIN_FILENO, ::getpid());  // SIGTTOU is still blocked here
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    // Should the launcher be killed outright, what it started goes too. The
    // signal survives exec, not fork: the guard covers what the child forks.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != launcher) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvpe(argv[0], const_cast<char* const*>(argv), envp);
    const int err = errno;
    (void)!::write(report_fd, &err, sizeof err);
    ::_exit(127);
}

// A process that outlives the launcher by a moment: if the launcher is
// killed outright (SIGKILL, which nothing can catch), it ends the child's
// whole group, which the child's own parent-death signal cannot reach past
// a command processor that forks. It holds no descriptor and touches
// nothing else. 0 when it could not be started.
pid_t start_guard(pid_t group, pid_t launcher) {
    const pid_t guard = ::fork();
    if (guard != 0) return guard > 0 ? guard : 0;
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::close_range(0, ~0U, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // A SIGTERM sent to the launcher's job reaches the guard too: only the
    // launcher's death counts.
    while (::getppid() == launcher) ::sigwaitinfo(&term, nullptr);
    finish_group(group, SIGTERM, false);
    ::_exit(0);
}

void stop_guard(pid_t guard) {
    if (guard <= 0) return;
    ::kill(guard, SIGKILL);
    while (::waitpid(guard, nullptr, 0) < 0 && errno == EINTR) {}
}

// How a child that ran reported a failure, or "" when it did not: a game
// stopped with Ctrl-C or Ctrl-\ (directly, or as the shell's 128+N) was
// stopped by the user, who wants the menu back at once.
std::string failure_of(const ChildRun& run, const char* what) {
    if (!run.started) return "";
    const int code = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 0;
    int sig = 0;
    if (WIFSIGNALED(run.status)) sig = WTERMSIG(run.status);
    else if (code > 128 && code - 128 < NSIG) sig = code - 128;
    if (sig == SIGINT || sig == SIGQUIT) return "";
    const std::string command = std::string("Lanzor: \"") + what + "\" ";
    if (sig) return command + "was ended by signal " + std::to_string(sig) + " (" + ::strsignal(sig) + ").";
    if (code) return command + "ended with exit status " + std::to_string(code) + ".";
    return "";
}

}  // namespace

void end_child_group() { finish_group(child_group, SIGTERM, false); }

ChildRun run_program(const char* const argv[], char* const envp[]) {
    ChildRun run;
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        run.error = errno;
        return run;
    }
    pending_signal = 0;
    {
        ChildSignals during;
        // Held back across the fork: in the child the forwarding handler
        // would swallow them until exec, and the parent does not know the
        // pid yet. The child clears its mask once its handlers are default.
        const sigset_t held = held_while_child_runs();
        sigset_t before;
        ::sigprocmask(SIG_BLOCK, &held, &before);
        sigset_t waiting = before;
        for (int sig = 1; sig < signal_limit(); ++sig)
            if (sig != SIGTTOU && sigismember(&held, sig)) sigdelset(&waiting, sig);
        // Only a launcher that has the terminal's keys hands them on.
        const bool foreground = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
        const pid_t launcher = ::getpid();
        const pid_t pid = ::fork();
        const int fork_error = errno;
        if (pid == 0) exec_child(argv, envp, pipefd[1], foreground, launcher);
        ::close(pipefd[1]);
        pid_t guard = 0;
        if (pid > 0) {
            ::setpgid(pid, pid);
            if (foreground) ::tcsetpgrp(STDIN_FILENO, pid);
            child_group = pid;
            guard = start_guard(pid, launcher);
        }

        if (pid < 0) {
            run.error = fork_error;
            ::close(pipefd[0]);
        } else {
            int err = 0;
            ssize_t got;
            do got = ::read(pipefd[0], &err, sizeof err);
            while (got < 0 && errno == EINTR);
            ::close(pipefd[0]);

            int status = 0;
            while (!pending_signal) {
                const pid_t r = ::waitpid(pid, &status, WNOHANG | (foreground ? WUNTRACED : 0));
                if (r == pid) {
                    if (!WIFSTOPPED(status)) break;
                    // Ctrl-Z stopped the child's group: the launcher stops too,
                    // so its shell sees the job stopped, and on fg both go on.
                    give_terminal(::getpgrp());
                    ::raise(SIGTSTP);
                    give_terminal(pid);
                    ::kill(-pid, SIGCONT);
                    continue;
                }
                if (r < 0 && errno != EINTR) break;
                ::sigsuspend(&waiting);
            }
            // Passed on to the group already: the launcher ends once the
            // whole group has, however long the game takes to go.
            if (pending_signal) finish_group(pid, SIGTERM, true);
            stop_guard(guard);
            child_group = 0;
            if (foreground) give_terminal(::getpgrp());
            if (got == static_cast<ssize_t>(sizeof err)) {
                run.error = err;
            } else {
                run.started = 1;
                run.status = status;
            }
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    if (pending_signal && display().backend) {
        remove_own_files();
        display().backend->terminate_by_signal(pending_signal);
    }
    return run;
}

namespace {
constexpr char kBackToLanzor[] = "\nPress Enter to return to Lanzor.";
}

void pause_for(const char* message) {
    Backend* be = display().backend;
    if (!be) return;
    be->present(*display().screen);
    be->release_terminal();
    be->pause_after_child((std::string(message) + kBackToLanzor).c_str());
    be->reclaim_terminal();
}

ChildRun run_in_terminal(const char* const argv[], char* const envp[], const char* what) {
    Backend* be = display().backend;
    if (be) {
        be->present(*display().screen);
        be->release_terminal();
    }
    const ChildRun run = run_program(argv, envp);
    if (be && what) {
        const std::string failure = failure_of(run, what);
        if (!failure.empty()) be->pause_after_child((failure + kBackToLanzor).c_str());
    }
    if (be) be->reclaim_terminal();
    return run;
}

}  // namespace lanzor
