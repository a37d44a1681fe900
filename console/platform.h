#pragma once
// The DOS system services the program is written against, on POSIX: the
// command processor, files, directory search, drive and directory. System
// calls report failure by value (-1 and errno), as the DOS library did.
// They live in namespace dos, so that inside lanzor an unqualified open(),
// write() or exit() is the system's, as it reads.
#include <dirent.h>

#include <cstdint>
#include <string>

namespace lanzor {

constexpr int kNameMax = 255;  // the longest file name, in bytes (NAME_MAX)

namespace dos {

// --- command processor -----------------------------------------------------

// Runs command through the command processor ($COMSPEC, else /bin/sh) as
// `PROC -c COMMAND`, with the terminal handed back in its normal mode, and
// waits. A command naming a .bat file of the current directory runs as
// `PROC ./FILE`. The current directory comes first on PATH, so programs of
// the DOOM directory are found as DOS found them. Returns 0 when the
// processor ran, whatever the command did (a failure it reports is shown and
// Enter awaited first); -1 with errno when it could not be started (E2BIG for
// a command over 123 characters).
int system(const char* command);

// The directory of the platform's own doom and sersetup, "" when there is
// none: lib/lanzor beside the directory of the program's binary, as
// installed (<prefix>/bin/lanzor, <prefix>/lib/lanzor) and as built.
const std::string& piece_directory();
// Puts dir in its place from now on: a test's own pieces, or "" for none.
void set_piece_directory(std::string dir);
// The search path a command gets: here first, then path with the piece
// directory put before the entry that holds Debian's /usr/games/doom (on
// every path once /usr/games is added), else at its end. So a doom of the
// DOOM directory, or one the search finds before Debian's, runs as it is;
// else the platform's own.
std::string command_search_path(const std::string& here, const char* path);

struct ChildRun {
    int started = 0;   // 1 when the program ran
    int status = 0;    // its wait status
    int error = 0;     // errno of a failed start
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

// --- files ------------------------------------------------------------------

constexpr int O_TEXT = 0;  // DOS text mode: no line ends are ever written here

// As POSIX open, but never follows a symbolic link and never leaks into a
// child. With O_CREAT the file is always a new one, the launcher's own until
// it is unlinked: made at path (O_EXCL) and locked (flock) while path's
// directory is locked too, after removing nothing but a stale file of a run
// that was killed (a regular file with one link and no lock on it). What
// stands at path is never opened for writing. Fails with EBUSY when path is
// another launcher's live file (locked) or the directory stays locked, ELOOP
// for a symbolic link, EISDIR for a directory, EMLINK for a file with other
// links, EEXIST for anything else. The lock is held, on a descriptor no
// child gets, until the file is unlinked.
int open(const char* path, int flags, int mode);
int write(int handle, const void* buf, unsigned n);
int close(int handle);
// Removes one of the launcher's own files and gives up its lock; the name is
// removed only while it still names the file that was made (-1 and ENOENT
// when it does not, or when path is not the launcher's own).
int unlink(const char* path);
// unlink() for each of the launcher's own files. Async-signal-safe.
void remove_own_files();

// --- directory search ---------------------------------------------------------

constexpr int FA_NORMAL = 0;

struct Search;

struct ffblk {
    char ff_reserved[21];
    char ff_attrib;
    std::uint16_t ff_ftime;
    std::uint16_t ff_fdate;
    std::uint32_t ff_fsize;
    char ff_name[13];               // a DOS name: the name itself, or its alias
    char ff_longname[kNameMax + 1];  // the name on disk, which ff_name stands for
    Search* ff_search = nullptr;    // the search under way; freed when it ends
};

// "*.EXT" in the current directory, in the directory's order: regular files
// (or links to them) whose names the game's command line can carry. A name
// over 12 characters gets a DOS alias in ff_name ("SIGIL_~1.wad"), unique
// among the names listed whatever the directory's order. 0 when a name was
// found, -1 when none is left (the search is then closed) or on any error.
int findfirst(const char* pattern, ffblk* blk, int attrib);
int findnext(ffblk* blk);
// Ends a search that stopped before running out.
void findclose(ffblk* blk);

// --- drive and directory -------------------------------------------------------

int getdisk();
char* getcwd(char* buf, int n);

// --- messages and exit -----------------------------------------------------------

// On the standard output / error, after the screen has been brought up to
// date, so the text stands where the cursor is.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void perror(const char* s);
// Ends the program: terminal restored, the launcher's own files removed.
[[noreturn]] void exit(int status);

}  // namespace dos
}  // namespace lanzor
