/*
 * Sorts signals by what their default action does, and stops and resumes the program under job
 * control. The stop loop polls who holds the terminal on standard input, and between polls it
 * looks for a blocked ending signal, then stops once more. Each stop changes the signal mask and
 * one disposition for its duration and puts both back before returning.
 */
#include "console/terminal/signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace lanzor {

bool ends_program(int sig) {
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) return true;
    switch (sig) {
        // clang-format off
        case SIGHUP: case SIGINT: case SIGQUIT: case SIGILL: case SIGTRAP: case SIGABRT:
        case SIGBUS: case SIGFPE: case SIGUSR1: case SIGSEGV: case SIGUSR2: case SIGPIPE:
        case SIGALRM: case SIGTERM: case SIGSTKFLT: case SIGXCPU: case SIGXFSZ: case SIGVTALRM:
        case SIGPROF: case SIGIO: case SIGPWR: case SIGSYS:
            return true;
        default:
            return false;
            // clang-format on
    }
}

bool is_fault(int sig) {
    switch (sig) {
        // clang-format off
        case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS: case SIGFPE: case SIGSEGV: case SIGSYS:
            return true;
        default:
            return false;
            // clang-format on
    }
}

int signal_limit() { return SIGRTMAX + 1; }

bool holds_terminal(pid_t also) {
    const pid_t fg = ::tcgetpgrp(STDIN_FILENO);
    // ENOTTY counts as holding the terminal; any other error does not.
    if (fg < 0) return errno == ENOTTY;
    return fg == ::getpgrp() || (also > 0 && fg == also);
}

namespace {

// A SIGCONT waiting (blocked), taken so that it is not counted twice.
bool take_continue() {
    // The zero timeout makes this a poll; SIGCONT must already be blocked, or it would be
    // delivered instead of waiting here.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec none{0, 0};
    return ::sigtimedwait(&cont, nullptr, &none) == SIGCONT;
}

bool ending_signal_waiting() {
    sigset_t waiting;
    if (::sigpending(&waiting) != 0) return false;
    for (int sig = 1; sig < signal_limit(); ++sig)
        if (ends_program(sig) && !is_fault(sig) && sigismember(&waiting, sig)) return true;
    return false;
}

}  // namespace

bool stop_by(int sig) {
    // SIGCONT held, so that the one that ends the stop can be told from none.
    sigset_t cont, before, stopping;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &cont, &before);
    // A SIGCONT left from earlier would make the check after the stop report a stop that never
    // happened.
    while (take_continue()) {}
    struct sigaction dfl {};
    struct sigaction was {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, &was);
    ::sigprocmask(SIG_SETMASK, nullptr, &stopping);
    // With sig unblocked and at its default action, raise() stops the program before it returns.
    sigdelset(&stopping, sig);
    sigset_t held = stopping;
    if (sigismember(&before, sig)) sigaddset(&held, sig);
    ::sigprocmask(SIG_SETMASK, &stopping, nullptr);
    ::raise(sig);
    ::sigprocmask(SIG_SETMASK, &held, nullptr);
    const bool continued = take_continue();
    ::sigaction(sig, &was, nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return continued;
}

bool stop_until_foreground(pid_t also) {
    for (;;) {
        const pid_t fg = ::tcgetpgrp(STDIN_FILENO);
        if (fg < 0) return errno == ENOTTY;
        if (fg == ::getpgrp() || (also > 0 && fg == also)) return true;
        // With own group 400, also 0 and foreground 500, each SIGCONT leads to another look; a
        // stop that did not take ends the loop instead of spinning.
        if (ending_signal_waiting() || !stop_by(SIGTTOU)) return false;
    }
}

}  // namespace lanzor
