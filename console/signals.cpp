/*
 * Sorts signal numbers by fixed lists, with the real-time range tested separately; a number on no
 * list gives false.
 */
#include "signals.h"

#include <signal.h>

namespace lanzor {

bool ends_program(int sig) {
    // SIGRTMIN and SIGRTMAX may be run-time values in the C library, so they cannot be case
    // labels.
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) return true;
    switch (sig) {
        case SIGHUP: case SIGINT: case SIGQUIT: case SIGILL: case SIGTRAP: case SIGABRT:
        case SIGBUS: case SIGFPE: case SIGUSR1: case SIGSEGV: case SIGUSR2: case SIGPIPE:
        case SIGALRM: case SIGTERM: case SIGSTKFLT: case SIGXCPU: case SIGXFSZ: case SIGVTALRM:
        case SIGPROF: case SIGIO: case SIGPWR: case SIGSYS:
            return true;
        default:
            return false;
    }
}

bool is_fault(int sig) {
    switch (sig) {
        case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS: case SIGFPE: case SIGSEGV: case SIGSYS:
            return true;
        default:
            return false;
    }
}

int signal_limit() { return SIGRTMAX + 1; }

}  // namespace lanzor
