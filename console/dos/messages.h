#pragma once
// Messages on the standard streams, and the program's end.
namespace lanzor::dos {

// On the standard output / error, after the screen has been brought up to
// date, so the text stands where the cursor is.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void perror(const char* s);
// Ends the program: terminal restored, the launcher's own files removed.
[[noreturn]] void exit(int status);

}  // namespace lanzor::dos
