#pragma once
// The launcher's own files: made new, locked, removed on every way out.
#include <cstddef>
#include <string_view>

namespace lanzor::dos {

constexpr int O_TEXT = 0;  // DOS text mode: no line ends are ever written here

// Whether bytes found at a name are a file the caller could have written
// there itself. A file larger than kMostJudged is never the caller's.
using OwnBytes = bool (*)(std::string_view bytes);
constexpr std::size_t kMostJudged = 65536;

// As POSIX open, but never follows a symbolic link and never leaks into a
// child. With O_CREAT the file is always a new one, the launcher's own until
// it is unlinked: made at path (O_EXCL) and locked (flock) while path's
// directory is locked too, after removing nothing but a stale file of a run
// that was killed (a regular file with one link and no lock on it, empty or
// holding bytes that ours takes for the caller's own). What stands at path
// is never opened for writing. Fails with EBUSY when path is another
// launcher's live file (locked) or the directory stays locked, ENOTEMPTY for
// a file whose bytes are not the caller's, ELOOP for a symbolic link, EISDIR
// for a directory, EMLINK for a file with other links, EEXIST for anything
// else. The lock is held, on a descriptor no child gets, until the file is
// unlinked.
int open(const char* path, int flags, int mode, OwnBytes ours = nullptr);
int write(int handle, const void* buf, unsigned n);
int close(int handle);
// Removes one of the launcher's own files and gives up its lock; the name is
// removed only while it still names the file that was made (-1 and ENOENT
// when it does not, or when path is not the launcher's own).
int unlink(const char* path);
// unlink() for each of the launcher's own files. Async-signal-safe.
void remove_own_files();

}  // namespace lanzor::dos
