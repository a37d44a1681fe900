#pragma once
// The main sequence (title, menu, key loop), the key loop, and the key
// loop's handlers that leave the menu (the menu's own, Space and the arrows,
// are the menu screen's). Each works from the cursor position and the
// program's state.
#include <functional>

namespace lanzor {

// Called at the end of every pass of the key loop; the program passes none.
// The one point where a test sees the menu whole between keys, for checks
// that no single handler's test can make.
using AfterPass = std::function<void()>;

// The main sequence: title, menu, key loop; returns the exit status.
int run(const AfterPass& after_pass = nullptr);
// The key loop; returns when a quit key has been handled.
int control(const AfterPass& after_pass = nullptr);

int sure();         // Enter: confirm, then launch
int begindoom();    // write the response files and run the game
void shell();       // d, D: an interactive shell
void openpicker();  // Space that selected External Wad: the WAD picker over the menu

}  // namespace lanzor
