#pragma once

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

}  // namespace lanzor
