/*
 * Text goes out through stdio and is flushed at once, after the backend, if there is one, has
 * presented the current screen.
 */
#include "console/dos/messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/dos/files.h"
#include "console/screen/backend.h"
#include "console/screen/console.h"

namespace lanzor::dos {

namespace {
void bring_screen_up_to_date() {
    if (Backend* be = console().backend) be->present(console().screen);
}
}  // namespace

int printf(const char* format, ...) {
    bring_screen_up_to_date();
    va_list args;
    va_start(args, format);
    const int n = std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    return n;
}

void perror(const char* s) {
    // Taken first, since presenting the screen may change errno before strerror reads it; put back
    // at the end for the caller.
    const int err = errno;
    bring_screen_up_to_date();
    std::fprintf(stderr, "%s: %s\n", s, std::strerror(err));
    std::fflush(stderr);
    errno = err;
}

// The files go first, whatever the backend does on its way out.
void exit(int status) {
    std::fflush(stdout);
    remove_own_files();
    if (Backend* be = console().backend) be->terminate(status);
    // Without a backend, this is what ends the program.
    std::exit(status);
}

}  // namespace lanzor::dos
