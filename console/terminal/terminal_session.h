#pragma once
#include <string>
#include <string_view>

// The terminal's modes and the signals that must give it back. One session
// for the run: everything a signal handler touches is prepared in begin(),
// so the handlers only write ready bytes and call async-signal-safe
// functions.
namespace lanzor::session {

// Saves the terminal's modes, installs the signal handlers and enters raw
// mode. restore holds the bytes that put the terminal's display back to its
// defaults; cleanup, async-signal-safe, runs first on every way out (the
// caller's files, a child still running). On failure returns false with the
// reason in *why.
bool begin(std::string_view restore, void (*cleanup)(), std::string* why);

// New restore bytes for every way out from here on (the terminal has told
// the user's cursor shape). False, and the old bytes kept, when they are too
// long. Not for signal handlers.
bool set_restore(std::string_view restore);

// Readable when a handler has noted an event; take_events() empties it.
int wake_fd();
enum Event { RESIZED = 1, CONTINUED = 2 };
// The events noted since the last call, as a mask of Event.
int take_events();

// Raw mode, or back to the saved modes with the display restored. leave()
// is async-signal-safe, and does nothing from the background, where the
// terminal is the shell's; abnormal puts the cursor on a fresh line below
// the screen first, for a shell prompt after an end the program did not draw.
void enter_raw();
void leave(bool abnormal);
// A child owns the terminal: a SIGCONT then leaves the modes alone.
void set_released(bool released);
// The pause after a child, in the terminal's own modes but without echo and
// a key at a time (kept across Ctrl-Z); end_pause() gives the own modes back.
// ends_pause: Enter, or the terminal's interrupt or quit key, as at a game.
void begin_pause();
bool ends_pause(unsigned char key);
void end_pause();

// Ends the program: the clean-up run, the terminal restored.
[[noreturn]] void end(int status, bool abnormal);
// The same, then the way signal sig ends a program.
[[noreturn]] void end_by_signal(int sig);

}  // namespace lanzor::session
