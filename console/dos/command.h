#pragma once
// The command processor: a DOS command line run by the shell, on a search
// path that finds the DOOM directory's programs first.
#include <string>

namespace lanzor::dos {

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

}  // namespace lanzor::dos
