#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <termios.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/dos/fence.h"
#include "console/dos/files.h"
#include "console/dos/process.h"
#include "console/screen/backend.h"
#include "console/screen/clock.h"
#include "console/screen/console.h"
#include "console/terminal/signals.h"

namespace lanzor::dos {

namespace {

// The child leads a process group of its own, so a signal passed on reaches
// all it started: a command processor killed alone leaves its game running.
volatile sig_atomic_t child_group = 0;
volatile sig_atomic_t pending_signal = 0;
// Whether what the child leaves behind is the launcher's to end: a game's
// yes, the user's own shell's no.
volatile sig_atomic_t sweep_child = 0;
volatile sig_atomic_t guard_pid = 0;
// How the child runs: a game on a terminal of its own (fenced), a game on
// the user's terminal (a Linux virtual terminal), or the shell escape.
enum Way { kOwnTerminal = 0, kFenced = 1, kEscape = 2 };
volatile sig_atomic_t child_way = kOwnTerminal;
// The fenced game's monitor, the launcher's child.
volatile sig_atomic_t monitor_pid = 0;
// Whether the launcher held the terminal's keys when it last looked: then
// whatever else holds them is the child's.
volatile sig_atomic_t had_terminal = 0;
bool (*virtual_console)(int) = fence::is_virtual_console;
// The terminal's device, 0 without one.
dev_t terminal_device = 0;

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

// "/proc/<pid>/<what>" into path. Async-signal-safe.
void proc_path(char (&path)[64], const char* pid, const char* what) {
    size_t len = 0;
    for (const char* p = "/proc/"; *p; ++p) path[len++] = *p;
    for (const char* p = pid; *p && len < 40; ++p) path[len++] = *p;
    path[len++] = '/';
    for (const char* p = what; *p && len < sizeof path - 1; ++p) path[len++] = *p;
    path[len] = '\0';
}

// A live process as /proc/<pid>/stat shows it.
struct Proc {
    pid_t pid, ppid, pgrp;
    unsigned long long start;  // since boot, in clock ticks: with pid, one process for good
};

// False for a process that has ended (a zombie has, though it stays in its
// group until it is reaped, which some inits do only now and then) or that
// cannot be read. Async-signal-safe: /proc is read with plain system calls.
bool read_proc(const char* pid, Proc* out) {
    char path[64];
    proc_path(path, pid, "stat");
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
    if (p[2] == 'Z' || p[2] == 'X') return false;
    p += 4;
    const long ppid = number_at(p);
    if (ppid < 0 || *p++ != ' ') return false;
    const long pgrp = number_at(p);
    if (pgrp < 0) return false;
    // starttime is the 22nd field, the 18th after pgrp.
    for (int field = 0; field < 17 && *p; ++p)
        if (*p == ' ') ++field;
    const char* q = pid;
    out->pid = static_cast<pid_t>(number_at(q));
    out->ppid = static_cast<pid_t>(ppid);
    out->pgrp = static_cast<pid_t>(pgrp);
    out->start = 0;
    while (*p >= '0' && *p <= '9') out->start = out->start * 10 + static_cast<unsigned>(*p++ - '0');
    return true;
}

// Every live process, read at once into fixed storage.
constexpr int kMaxProcs = 8192;
Proc procs[kMaxProcs];
bool kin[kMaxProcs];
int proc_count = 0;

void read_processes() {
    proc_count = 0;
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char buf[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n && proc_count < kMaxProcs;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buf + at);
            at += entry->d_reclen;
            if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' &&
                read_proc(entry->d_name, &procs[proc_count]))
                ++proc_count;
        }
    }
    ::close(dir);
}

// The launcher's descendants that were there before the child started (what
// an earlier shell escape left, however many): the user's, and never ended.
// Filled before the child starts, only read once it runs.
std::vector<Proc> kept;

bool is_kept(const Proc& p) {
    for (const Proc& k : kept)
        if (k.pid == p.pid && k.start == p.start) return true;
    return false;
}

// Marks in kin[] the launcher's descendants, short of the kept ones and
// what they started. Orphans come to the launcher, a subreaper, so the tree
// holds all the rest.
void mark_kin() {
    const pid_t self = ::getpid();
    for (int i = 0; i < proc_count; ++i) kin[i] = procs[i].ppid == self && !is_kept(procs[i]);
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < proc_count; ++i) {
            if (kin[i]) continue;
            for (int j = 0; j < proc_count; ++j)
                if (kin[j] && procs[i].ppid == procs[j].pid && !is_kept(procs[i])) {
                    kin[i] = grew = true;
                    break;
                }
        }
    }
}

void note_kept() {
    kept.clear();
    read_processes();
    mark_kin();
    for (int i = 0; i < proc_count; ++i)
        if (kin[i]) kept.push_back(procs[i]);
}

// Whether the process has a descriptor open on the terminal.
bool holds_terminal_open(pid_t pid) {
    char name[16], path[64];
    int len = 0;
    char digits[16];
    for (long n = pid; n > 0; n /= 10) digits[len++] = static_cast<char>('0' + n % 10);
    for (int i = 0; i < len; ++i) name[i] = digits[len - 1 - i];
    name[len] = '\0';
    proc_path(path, name, "fd");
    const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    alignas(8) char buf[4096];
    bool holds = false;
    while (!holds) {
        const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n && !holds;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buf + at);
            at += entry->d_reclen;
            struct stat st;
            if (entry->d_name[0] != '.' && ::fstatat(dir, entry->d_name, &st, 0) == 0)
                holds = S_ISCHR(st.st_mode) && st.st_rdev == terminal_device;
        }
    }
    ::close(dir);
    return holds;
}

// What is left of the child: the live processes of its group and, with
// sweep, the launcher's other new descendants that hold the terminal open.
// Each of the latter is sent sig (0: none) and SIGCONT. Async-signal-safe.
int leftovers(pid_t group, bool sweep, int sig) {
    sweep = sweep && terminal_device != 0;
    // A group that has emptied is gone from the kernel at once: no need to look.
    if (!sweep && ::kill(-group, 0) != 0 && errno == ESRCH) return 0;
    read_processes();
    if (sweep) mark_kin();
    int left = 0;
    for (int i = 0; i < proc_count; ++i) {
        const Proc& p = procs[i];
        if (p.pgrp == group) {
            ++left;
        } else if (sweep && kin[i] && p.pid != guard_pid && holds_terminal_open(p.pid)) {
            ++left;
            if (sig) {
                ::kill(p.pid, sig);
                ::kill(p.pid, SIGCONT);
            }
        }
    }
    return left;
}

// What has ended among the launcher's children but keep (whose status is
// still wanted): orphans handed to it as their subreaper, a guard killed.
void reap_others(pid_t keep) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
        if (info.si_pid == keep) return;
        if (info.si_pid == guard_pid) guard_pid = 0;
        ::waitpid(info.si_pid, nullptr, WNOHANG);
    }
}

// Waits until nothing of the child is left (leftovers): sig first, unless it
// has been sent to the group already, and SIGCONT after it, so that a
// stopped game acts on it at once; SIGKILL once the grace time is over. Its
// leader, when the launcher's child, is reaped here, and whatever else has
// ended. Async-signal-safe.
void finish_group(pid_t group, int sig, bool sent, bool sweep) {
    if (group <= 0) return;
    if (!sent) ::kill(-group, sig);
    ::kill(-group, SIGCONT);
    const long start = now_ms();
    bool killed = false;
    for (int next = sig;; next = 0) {
        while (::waitpid(group, nullptr, WNOHANG) > 0) {}
        reap_others(0);
        if (leftovers(group, sweep, next) == 0) return;
        const long spent = now_ms() - start;
        if (!killed && spent >= kGraceMs) {
            ::kill(-group, SIGKILL);
            leftovers(group, sweep, SIGKILL);
            killed = true;
        }
        if (spent >= kGraceMs + kKillWaitMs) return;
        const timespec tick{0, 20 * 1000 * 1000};
        ::nanosleep(&tick, nullptr);
    }
}

// A group other than the launcher's that holds the terminal's keys and is
// the shell escape's: any, while the launcher holds them itself (they were
// passed on from it), else only the escape shell's own group (a shell
// continued in the background may take them). 0 for none. Async-signal-safe.
pid_t escape_holder(pid_t shell_group) {
    const pid_t holder = ::tcgetpgrp(STDIN_FILENO);
    if (holder <= 0 || holder == ::getpgrp()) return 0;
    return had_terminal || holder == shell_group ? holder : 0;
}

// The terminal's keys back to the launcher's own group from the child's,
// so that the shell that started the launcher gets them when it ends.
// SIGTTOU blocked lets a group that is not the foreground one take them.
void take_terminal_back(pid_t group) {
    const pid_t holder = escape_holder(group);
    if (holder == 0) return;
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The shell escape's end from outside, as a closed terminal ends it: its
// shell and whatever holds the terminal get SIGHUP (an interactive shell
// passes it to its jobs) and SIGCONT. Async-signal-safe.
void hang_up_escape(pid_t shell_group) {
    const pid_t holder = escape_holder(shell_group);
    for (pid_t group : {shell_group, holder}) {
        if (group <= 0) continue;
        ::kill(-group, SIGHUP);
        ::kill(-group, SIGCONT);
    }
}

// Waits until the escape's shell has gone and nothing of the escape holds
// the terminal; SIGKILL to both once the grace time is over. Then the
// terminal's keys come back. Async-signal-safe.
void end_escape(pid_t shell_group, bool sent) {
    if (shell_group <= 0) return;
    if (!sent) hang_up_escape(shell_group);
    const long start = now_ms();
    bool killed = false;
    for (;;) {
        while (::waitpid(shell_group, nullptr, WNOHANG) > 0) {}
        reap_others(0);
        const pid_t holder = escape_holder(shell_group);
        const bool holds = holder > 0 && leftovers(holder, false, 0) > 0;
        if (!holds && leftovers(shell_group, false, 0) == 0) break;
        const long spent = now_ms() - start;
        if (!killed && spent >= kGraceMs) {
            ::kill(-shell_group, SIGKILL);
            if (holder > 0) ::kill(-holder, SIGKILL);
            killed = true;
        }
        if (spent >= kGraceMs + kKillWaitMs) break;
        const timespec tick{0, 20 * 1000 * 1000};
        ::nanosleep(&tick, nullptr);
    }
    take_terminal_back(shell_group);
}

// A signal that would end the launcher while a child runs ends the child
// first: a game's group gets SIGHUP as itself and every other as SIGTERM;
// the shell escape is hung up.
void forward(int sig) {
    const int saved_errno = errno;
    // In the escape a SIGINT while the launcher's own group holds the keys
    // (the shell has just ended) was typed: a Ctrl-C, as ignored as ever.
    if (sig == SIGINT && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
        errno = saved_errno;
        return;
    }
    if (!pending_signal) pending_signal = sig;
    if (child_group > 0) {
        const pid_t group = static_cast<pid_t>(child_group);
        if (child_way == kEscape) {
            hang_up_escape(group);
        } else {
            ::kill(-group, sig == SIGHUP ? SIGHUP : SIGTERM);
            ::kill(-group, SIGCONT);  // a game stopped by Ctrl-Z ends at once
        }
        // The monitor too, stopped beside its game: it must see the end.
        if (monitor_pid > 0) ::kill(static_cast<pid_t>(monitor_pid), SIGCONT);
    }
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

// The terminal's keys go from group from to group to: Ctrl-C and Ctrl-Z
// reach the child alone while it runs. Only while from holds them, so never
// from the background: that would take the terminal from the user's shell.
// SIGTTOU blocked lets a group that is not the foreground one, such as the
// launcher's after Ctrl-Z stopped its child, take it.
void pass_terminal(pid_t from, pid_t to) {
    if (::tcgetpgrp(STDIN_FILENO) != from) return;
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    ::tcsetpgrp(STDIN_FILENO, to);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Signal dispositions while a child runs, undone afterwards. SIGINT and
// SIGQUIT are ignored, as by system(3): the terminal gives Ctrl-C to the
// child. In the shell escape a SIGINT can only come from elsewhere, and
// ends the escape. Every other signal that would end the launcher is passed
// on (forward). Faults keep their handler, which ends the group itself. A
// signal ignored before stays ignored.
class ChildSignals {
public:
    explicit ChildSignals(bool escape) {
        struct sigaction ign {
        }, fwd{}, dfl{}, chld{};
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
            if (sig == SIGINT && escape) now = &fwd;
            else if (sig == SIGINT || sig == SIGQUIT) now = &ign;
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
[[noreturn]] void exec_child(const char* const argv[], char* const envp[], int report_fd, bool foreground,
                             pid_t launcher) {
    ::setpgid(0, 0);
    // SIGTTOU is still blocked here.
    if (foreground && ::tcgetpgrp(STDIN_FILENO) == ::getpgid(launcher)) ::tcsetpgrp(STDIN_FILENO, ::getpid());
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

// The fenced game, in the foreground of the monitor's pty.
[[noreturn]] void exec_game(const char* const argv[], char* const envp[], int report_fd, pid_t monitor) {
    exec_child(argv, envp, report_fd, true, monitor);
}

bool same_modes(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The user's terminal modes the guard puts back, when the relay's are still on.
struct GuardModes {
    struct termios user, relay;
};

// A process that outlives the launcher by a moment: if the launcher is
// killed outright (SIGKILL, which nothing can catch), it removes the launch
// files that are still the launcher's, gives the user's terminal its modes
// back if the relay's are still on, and ends the child's whole group (the
// escape's shell with SIGHUP), which the child's own parent-death signal
// cannot reach past a command processor that forks. In a session of its
// own, so that only a kill aimed at it ends it (a SIGKILL to the launcher's
// whole job does not), it holds no terminal and no descriptor but, for the
// modes, the user's terminal, and touches nothing else. 0 when it could not
// be started.
pid_t start_guard(pid_t group, pid_t launcher, int sig, const GuardModes* modes) {
    const pid_t guard = ::fork();
    if (guard != 0) return guard > 0 ? guard : 0;
    ::setsid();  // first thing: a group leader could not
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::close_range(modes ? 1 : 0, ~0U, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    while (::getppid() == launcher) ::sigwaitinfo(&term, nullptr);
    // Its copy of the table of the launcher's files names each by device
    // and inode: what was put in a file's place stays.
    remove_own_files();
    struct termios now;
    if (modes && ::tcgetattr(STDIN_FILENO, &now) == 0 && same_modes(now, modes->relay))
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes->user);
    finish_group(group, sig, false, false);
    ::_exit(0);
}

void stop_guard() {
    const pid_t guard = guard_pid;
    guard_pid = 0;
    if (guard <= 0) return;
    ::kill(guard, SIGKILL);
    while (::waitpid(guard, nullptr, 0) < 0 && errno == EINTR) {}
}

// What the child's children leave when
// they end comes to the launcher, which reaps it, so no zombie piles up
// under an init that reaps nothing, and on the user's own terminal can end
// what still holds it.
void start_run() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct stat term;
    terminal_device = ::isatty(STDIN_FILENO) && ::fstat(STDIN_FILENO, &term) == 0 ? term.st_rdev : 0;
}

// The signals of held_while_child_runs(), blocked for as long as the child
// runs. Held back across the fork: in the child the forwarding handler would
// swallow them until exec, and the parent does not know the pid yet. The
// child clears its mask once its handlers are default. The launcher waits
// in waiting(), which lets them in (SIGTTOU stays blocked).
class ChildMask {
public:
    ChildMask() {
        const sigset_t held = held_while_child_runs();
        ::sigprocmask(SIG_BLOCK, &held, &before_);
        waiting_ = before_;
        for (int sig = 1; sig < signal_limit(); ++sig)
            if (sig != SIGTTOU && sigismember(&held, sig)) sigdelset(&waiting_, sig);
    }
    ~ChildMask() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    ChildMask(const ChildMask&) = delete;
    ChildMask& operator=(const ChildMask&) = delete;

    const sigset_t& waiting() const { return waiting_; }

private:
    sigset_t before_;
    sigset_t waiting_;
};

// Forks the child, which reports a failed exec on report_fd, and in the
// launcher puts it in its group, hands it the terminal's keys when the
// launcher has them, and starts the guard. The child's pid, or -1 with
// *fork_error.
pid_t start_child(const char* const argv[], char* const envp[], int report_fd, bool foreground,
                  int* fork_error) {
    const pid_t launcher = ::getpid();
    const pid_t pid = ::fork();
    *fork_error = errno;
    if (pid == 0) exec_child(argv, envp, report_fd, foreground, launcher);
    ::close(report_fd);
    if (pid > 0) {
        ::setpgid(pid, pid);
        if (foreground) pass_terminal(::getpgrp(), pid);
        child_group = pid;
        guard_pid = start_guard(pid, launcher, child_way == kEscape ? SIGHUP : SIGTERM, nullptr);
    }
    return pid;
}

// True, with the child's errno in *err, when its exec failed: the pipe
// closes unread when the exec succeeds.
bool read_exec_error(int fd, int* err) {
    ssize_t got;
    do got = ::read(fd, err, sizeof *err);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    return got == static_cast<ssize_t>(sizeof *err);
}

// Ctrl-Z stopped the child's group (a fenced game's monitor stops with
// it): the launcher stops too, so its shell sees the job stopped, and on fg
// both go on. Sent on with bg, or given a SIGCONT, it stops again and
// leaves the terminal to the shell. Whether the launcher is in the
// foreground again.
bool follow_stop(pid_t pid, int* status, fence::Relay* relay) {
    ::waitpid(pid, status, WNOHANG | WUNTRACED);
    if (relay) relay->give_back();
    else pass_terminal(pid, ::getpgrp());
    stop_by(SIGTSTP);
    const bool foreground = stop_until_foreground(relay ? 0 : pid);
    had_terminal = foreground;
    if (foreground) {
        if (relay) relay->take();
        else pass_terminal(::getpgrp(), pid);
        ::kill(-pid, SIGCONT);
    }
    return foreground;
}

// Waits, in the mask waiting, until the child has ended (true, its status
// in *status) or a signal that ends the launcher has come (pending_signal),
// following it through Ctrl-Z under job control, and relaying a fenced
// game's terminal; what else has ended is reaped meanwhile.
bool wait_for_child(pid_t pid, bool job_control, bool sweep, const sigset_t& waiting, bool* foreground,
                    int* status, fence::Relay* relay) {
    while (!pending_signal) {
        siginfo_t info{};
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info,
                               WEXITED | WNOHANG | WNOWAIT | (job_control ? WSTOPPED : 0));
        if (r == 0 && info.si_pid == pid && info.si_code == CLD_STOPPED) {
            *foreground = follow_stop(pid, status, relay);
            continue;
        }
        if (r == 0 && info.si_pid == pid) {
            // The leader has ended. What it left in its group is asked to
            // end before its pid, the group's, is let go.
            if (sweep) ::kill(-pid, SIGTERM);
            while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {}
            return true;
        }
        if (r != 0 && errno != EINTR) break;
        reap_others(pid);
        if (relay) relay->pump(waiting);
        else ::sigsuspend(&waiting);
    }
    return false;
}

// After the wait: a signal passed on to the group already, or a game's
// leftovers on the user's terminal, are waited out (the launcher ends once
// the whole group has, however long the game takes to go); the escape ends
// as from a closed terminal; the guard goes; and the terminal's keys come
// back to the launcher from whichever group of the child's holds them.
void end_run(pid_t pid, bool sweep, bool ended) {
    if (child_way == kEscape) {
        if (pending_signal) end_escape(pid, true);
    } else if (pending_signal) {
        finish_group(pid, SIGTERM, true, sweep);
    } else if (ended && sweep) {
        finish_group(pid, SIGTERM, true, true);
    }
    stop_guard();
    child_group = 0;
    sweep_child = 0;
    reap_others(0);
    take_terminal_back(pid);
}

// The child from its start to its end, and what is left of it: the run as
// run_program reports it. Ctrl-Z is followed only by a launcher that
// started in the foreground, under its shell's job control.
ChildRun follow_child(pid_t pid, int report_fd, bool sweep, bool foreground, const sigset_t& waiting) {
    ChildRun run;
    int err = 0;
    const bool exec_failed = read_exec_error(report_fd, &err);
    int status = 0;
    const bool job_control = foreground;
    const bool ended = wait_for_child(pid, job_control, sweep, waiting, &foreground, &status, nullptr);
    end_run(pid, sweep, ended);
    if (exec_failed) {
        run.error = err;
    } else {
        run.started = 1;
        run.status = status;
    }
    return run;
}

// The child on the user's own terminal: the shell escape, or a game on a
// Linux virtual terminal (sweep: its leftovers that hold the terminal are
// ended, but none of what was there before it started).
ChildRun run_on_own_terminal(const char* const argv[], char* const envp[], bool sweep, bool escape) {
    ChildRun run;
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        run.error = errno;
        return run;
    }
    start_run();
    ChildSignals during(escape);
    ChildMask mask;
    child_way = escape ? kEscape : kOwnTerminal;
    if (sweep && terminal_device != 0) note_kept();
    sweep_child = sweep;
    // Only a launcher that has the terminal's keys hands them on, and
    // takes them back: in its shell's foreground until a stop.
    const bool foreground = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    had_terminal = foreground;
    int fork_error = 0;
    const pid_t pid = start_child(argv, envp, pipefd[1], foreground, &fork_error);
    if (pid < 0) {
        run.error = fork_error;
        ::close(pipefd[0]);
    } else {
        run = follow_child(pid, pipefd[0], sweep, foreground, mask.waiting());
    }
    return run;
}

// Reads the monitor's report: the game's pid, and its exec's errno (0 when
// it ran). False when the monitor ended without one.
bool read_report(int fd, int report[2]) {
    size_t got = 0;
    while (got < 2 * sizeof(int)) {
        const ssize_t n = ::read(fd, reinterpret_cast<char*>(report) + got, 2 * sizeof(int) - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == 2 * sizeof(int);
}

// Reaps the monitor, which ends once its game has: a moment's wait, then
// SIGKILL (its game has gone, or would not go).
void reap_monitor(pid_t monitor, int* status) {
    const long until = now_ms() + 1000;
    ::kill(monitor, SIGCONT);
    while (::waitpid(monitor, status, WNOHANG) == 0) {
        if (now_ms() >= until) {
            ::kill(monitor, SIGKILL);
            while (::waitpid(monitor, status, 0) < 0 && errno == EINTR) {}
            return;
        }
        const timespec tick{0, 10 * 1000 * 1000};
        ::nanosleep(&tick, nullptr);
    }
}

// A game on a terminal of its own: the monitor leads the pty's session with
// the game in its foreground, and the launcher relays between the user's
// terminal and the pty until the command ends. Then the pty is closed: what
// the game left behind is hung up and waited for by no one.
ChildRun run_fenced(const char* const argv[], char* const envp[]) {
    ChildRun run;
    fence::Pty pty;
    int pipefd[2];
    if (!fence::open_pty(&pty)) {
        run.error = errno;
        return run;
    }
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        run.error = errno;
        ::close(pty.master);
        return run;
    }
    start_run();
    ChildSignals during(false);
    ChildMask mask;
    child_way = kFenced;
    sweep_child = 0;
    const bool foreground = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    had_terminal = foreground;
    fence::Relay relay(pty.master);
    relay.take();
    const pid_t launcher = ::getpid();
    const pid_t monitor = ::fork();
    if (monitor == 0) fence::run_monitor(pty, argv, envp, pipefd[1], exec_game);
    const int fork_error = errno;
    ::close(pipefd[1]);
    if (monitor < 0) {
        ::close(pipefd[0]);
        run.error = fork_error;
        return run;
    }
    monitor_pid = monitor;
    int report[2] = {0, 0};
    if (!read_report(pipefd[0], report) || report[0] <= 0 || report[1] != 0) {
        int status;
        reap_monitor(monitor, &status);
        monitor_pid = 0;
        run.error = report[1] != 0 ? report[1] : ECHILD;
        return run;
    }
    const pid_t game = report[0];
    child_group = game;
    const GuardModes modes{relay.user_modes(), relay.raw_modes()};
    guard_pid = start_guard(game, launcher, SIGTERM, &modes);
    int status = 0;
    bool in_front = foreground;
    const bool ended = wait_for_child(monitor, foreground, false, mask.waiting(), &in_front, &status, &relay);
    if (ended) {
        relay.drain(mask.waiting(), pending_signal);
    } else {
        finish_group(game, SIGTERM, true, false);
        reap_monitor(monitor, &status);
    }
    monitor_pid = 0;
    stop_guard();
    child_group = 0;
    reap_others(0);
    run.started = 1;
    run.status = status;
    return run;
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

void end_child_group() {
    const pid_t group = static_cast<pid_t>(child_group);
    if (child_way == kEscape) {
        end_escape(group, false);
        return;
    }
    if (monitor_pid > 0) ::kill(static_cast<pid_t>(monitor_pid), SIGCONT);
    finish_group(group, SIGTERM, false, sweep_child != 0);
}

void set_virtual_console_check(bool (*check)(int fd)) {
    virtual_console = check ? check : fence::is_virtual_console;
}

ChildRun run_program(const char* const argv[], char* const envp[], Leftovers left) {
    ChildRun run;
    pending_signal = 0;
    if (left == Leftovers::keep) run = run_on_own_terminal(argv, envp, false, true);
    else if (::isatty(STDIN_FILENO) && !virtual_console(STDIN_FILENO)) run = run_fenced(argv, envp);
    else run = run_on_own_terminal(argv, envp, true, false);
    child_way = kOwnTerminal;
    if (pending_signal && console().backend) {
        remove_own_files();
        console().backend->terminate_by_signal(pending_signal);
    }
    return run;
}

namespace {
constexpr char kBackToLanzor[] = "\nPress Enter to return to Lanzor.";
}

void pause_for(const char* message) {
    Backend* be = console().backend;
    if (!be) return;
    be->present(console().screen);
    be->release_terminal();
    be->pause_after_child((std::string(message) + kBackToLanzor).c_str());
    be->reclaim_terminal();
}

ChildRun run_in_terminal(const char* const argv[], char* const envp[], const char* what, Leftovers left) {
    Backend* be = console().backend;
    if (be) {
        be->present(console().screen);
        be->release_terminal();
    }
    const ChildRun run = run_program(argv, envp, left);
    if (be && what) {
        const std::string failure = failure_of(run, what);
        if (!failure.empty()) be->pause_after_child((failure + kBackToLanzor).c_str());
    }
    if (be) be->reclaim_terminal();
    return run;
}

}  // namespace lanzor::dos
