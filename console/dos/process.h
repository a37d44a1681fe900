#pragma once
// A child program run with the terminal handed to it, its signals and
// what it leaves behind taken care of.
namespace lanzor::dos {

struct ChildRun {
    int started = 0;  // 1 when the program ran
    int status = 0;   // its wait status
    int error = 0;    // errno of a failed start
};

// What the child leaves behind: a game's leftovers are ended with it, the
// user's own shell's are theirs.
enum class Leftovers { end, keep };

// Runs argv[0] (looked up on PATH) with the environment envp and waits,
// with the terminal handed back to it. The child leads a process group of
// its own, which holds the terminal's keys while it runs when the launcher
// held them: Ctrl-C reaches the child alone, and Ctrl-Z stops it and then
// the launcher. SIGINT and SIGQUIT sent to the launcher are ignored (as with
// system(3)); SIGHUP is passed on to the child's whole group, every other
// signal that would end the launcher as SIGTERM, and once the whole group
// has gone (SIGKILL after a grace time) the program ends as that signal
// would end it. The child starts with default signal actions, an empty
// signal mask and a parent-death signal; should the launcher be killed
// outright, a guard process ends the group and removes the launcher's files.
// The terminal is taken back or handed on only in the foreground: after
// Ctrl-Z, a launcher sent on in the background stops again. The launcher is
// a subreaper: with Leftovers::end, once the child has ended, or the
// launcher is ending, what is left of its group and every other process it
// started that holds the terminal open are ended the same way; the rest
// (a sound server, a session bus) runs on, and is reaped when it ends.
ChildRun run_program(const char* const argv[], char* const envp[], Leftovers left = Leftovers::end);
// Ends the running child's whole process group, if there is one, and for a
// game what else it started that holds the terminal open: SIGTERM, then
// SIGKILL after a grace time; returns once they have gone. For the handlers
// of faults, which cannot wait for run_program. Async-signal-safe.
void end_child_group();
// As run_program, with the screen shown first and the terminal handed to
// the child in its normal mode for as long as it runs. With what (the
// command as the user would name it), a failure the child reports by its
// exit status is shown and the user's Enter awaited before the terminal is
// taken back, so its output can be read.
ChildRun run_in_terminal(const char* const argv[], char* const envp[], const char* what = nullptr,
                         Leftovers left = Leftovers::end);
// Shows message on the terminal in its normal mode, below what is on it, and
// waits for the user's Enter before the screen is taken back: the same pause
// as after a game that failed. For a reason that is not a child's own output.
void pause_for(const char* message);

}  // namespace lanzor::dos
