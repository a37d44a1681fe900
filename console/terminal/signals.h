#pragma once
#include <sys/types.h>

namespace lanzor {

// Signals whose default action ends a program (Term or Core), the real-time
// ones included: each must restore the terminal and remove the launcher's
// files on its way out. SIGKILL and SIGSTOP cannot be caught.
bool ends_program(int sig);
// Of those, the ones a fault in the program itself raises. Their handler
// cannot return to the code that faulted, so it does all the clean-up itself.
bool is_fault(int sig);
// Highest signal number plus one, for loops over every signal.
int signal_limit();

// Job control, all async-signal-safe. Whether the terminal on standard input
// gives its keys to the program's own process group, or to group also (0:
// none). A terminal that is not the controlling one has no foreground to
// lose; one that has hung up is nobody's.
bool holds_terminal(pid_t also);
// Stops the program with sig's default action, whatever its disposition and
// mask; true once a SIGCONT has ended the stop, false when there was none
// (the kernel drops job-control stops in an orphaned process group).
bool stop_by(int sig);
// In the background after a stop, the program stops again (SIGTTOU, as the
// kernel stops a job that touches the terminal from the background) until
// its shell gives it the foreground, or group also holds the terminal. False
// at once, without stopping, when a signal that ends the program is waiting
// (bash's "kill %1" sends SIGTERM, then SIGCONT: that signal must be let in),
// when the terminal has gone, or when no stop is possible.
bool stop_until_foreground(pid_t also);

}  // namespace lanzor
