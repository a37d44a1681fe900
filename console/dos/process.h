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

// Runs argv[0] (looked up on PATH) with the environment envp and waits.
// A game (Leftovers::end) runs on a pseudo-terminal of its own, behind a
// monitor that leads the pty's session, with the game's group in its
// foreground; the launcher relays keys and output between the user's
// terminal, in raw mode meanwhile, and the pty, whose size follows it. When
// the command ends the pty is closed: what the game left behind there is
// hung up, can never read the user's terminal, and is waited for by no one.
// No pty to be had is a failed start. On a Linux virtual terminal (where
// the game's console backend needs the real one) the game keeps the user's
// terminal instead, as the shell escape always does: the child leads a
// process group of its own, which holds the terminal's keys while it runs
// when the launcher held them. Either way Ctrl-C reaches the child alone,
// and Ctrl-Z stops it and then the launcher. SIGINT and SIGQUIT sent to the
// launcher are ignored (as with system(3)), but a SIGINT ends the shell
// escape; SIGHUP is passed on to a game's whole group, every other signal
// that would end the launcher as SIGTERM, and once the whole group has gone
// (SIGKILL after a grace time) the program ends as that signal would end
// it. The shell escape is ended as by a closed terminal instead: SIGHUP to
// its shell and to what holds the terminal's keys, SIGKILL after the grace
// time. The child starts with default signal actions, an empty signal mask
// and a parent-death signal; should the launcher be killed outright, a guard
// process ends the group, removes the launcher's files and gives the user's
// terminal its modes back. The terminal is taken back or handed on only in
// the foreground: after Ctrl-Z, a launcher sent on in the background stops
// again. On every way out the terminal's keys come back to the launcher's
// own group from any of the child's. The launcher is a subreaper and reaps
// what the child leaves when it ends. On the user's own terminal with
// Leftovers::end, once the child has ended, or the launcher is ending, what
// is left of its group and every other process it started that holds the
// terminal open are ended the same way, but nothing that was there before
// (what the shell escape left); the rest (a sound server, a session bus)
// runs on.
ChildRun run_program(const char* const argv[], char* const envp[], Leftovers left = Leftovers::end);
// Ends the running child's whole process group, if there is one, and for a
// game on the user's terminal what else it started that holds it open:
// SIGTERM (the shell escape as above), then SIGKILL after a grace time;
// returns once they have gone. For the handlers
// of faults, which cannot wait for run_program. Async-signal-safe.
void end_child_group();
// Puts check in place of the test for a Linux virtual terminal (nullptr:
// the real one), so that a test can choose either way of running a game.
void set_virtual_console_check(bool (*check)(int fd));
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
