#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "conio.h"
#include "platform.h"

namespace lanzor {

namespace {

// The child leads a process group of its own, so a signal passed on reaches
// all it started: a command processor killed alone leaves its game running.
volatile sig_atomic_t child_group = 0;
volatile sig_atomic_t pending_signal = 0;

void forward(int sig) {
    const int saved_errno = errno;
    pending_signal = sig;
    if (child_group > 0) ::kill(-static_cast<pid_t>(child_group), sig);
    errno = saved_errno;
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
class ChildSignals {
public:
    ChildSignals() {
        struct sigaction ign {}, fwd {}, dfl {};
        ign.sa_handler = SIG_IGN;
        fwd.sa_handler = forward;
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&ign.sa_mask);
        sigemptyset(&fwd.sa_mask);
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGINT, &ign, &old_[0]);
        ::sigaction(SIGQUIT, &ign, &old_[1]);
        ::sigaction(SIGTERM, &fwd, &old_[2]);
        ::sigaction(SIGHUP, &fwd, &old_[3]);
        // The launcher stops by default when Ctrl-Z has stopped the child.
        ::sigaction(SIGTSTP, &dfl, &old_[4]);
    }
    ~ChildSignals() {
        const int sigs[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
        for (int i = 0; i < 5; ++i) ::sigaction(sigs[i], &old_[i], nullptr);
    }
    ChildSignals(const ChildSignals&) = delete;
    ChildSignals& operator=(const ChildSignals&) = delete;

private:
    struct sigaction old_[5];
};

// Its group and the terminal are set on both sides of the fork, so neither
// order of the two processes can let the child read from the background.
[[noreturn]] void exec_child(const char* const argv[], char* const envp[], int report_fd,
                             bool foreground) {
    ::setpgid(0, 0);
    if (foreground) ::tcsetpgrp(STDIN_FILENO, ::getpid());  // SIGTTOU is still blocked here
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvpe(argv[0], const_cast<char* const*>(argv), envp);
    const int err = errno;
    (void)!::write(report_fd, &err, sizeof err);
    ::_exit(127);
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
        sigset_t passed_on, before;
        sigemptyset(&passed_on);
        sigaddset(&passed_on, SIGTERM);
        sigaddset(&passed_on, SIGHUP);
        sigaddset(&passed_on, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &passed_on, &before);
        // Only a launcher that has the terminal's keys hands them on.
        const bool foreground = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
        const pid_t pid = ::fork();
        const int fork_error = errno;
        if (pid == 0) exec_child(argv, envp, pipefd[1], foreground);
        ::close(pipefd[1]);
        if (pid > 0) {
            ::setpgid(pid, pid);
            if (foreground) ::tcsetpgrp(STDIN_FILENO, pid);
            child_group = pid;
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);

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
            for (;;) {
                if (::waitpid(pid, &status, foreground ? WUNTRACED : 0) < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                if (!WIFSTOPPED(status)) break;
                // Ctrl-Z stopped the child's group: the launcher stops too,
                // so its shell sees the job stopped, and on fg both go on.
                give_terminal(::getpgrp());
                ::raise(SIGTSTP);
                give_terminal(pid);
                ::kill(-pid, SIGCONT);
            }
            child_group = 0;
            if (foreground) give_terminal(::getpgrp());
            if (got == static_cast<ssize_t>(sizeof err)) {
                run.error = err;
            } else {
                run.started = 1;
                run.status = status;
            }
        }
    }
    if (pending_signal && console().backend) console().backend->terminate_by_signal(pending_signal);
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

ChildRun run_in_terminal(const char* const argv[], char* const envp[], const char* what) {
    Backend* be = console().backend;
    if (be) {
        be->present(console().screen);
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
