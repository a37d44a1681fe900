#pragma once
// The program's flow: the main sequence, the main menu's key loop and the
// handlers of it that leave the menu (the menu's own, Space and the arrows,
// are the menu screen's). None takes arguments: each works from the cursor
// position and the program's state.

namespace lanzor {

int run();       // the main sequence: title, menu, key loop; returns the exit status
int control();   // the key loop; returns when a quit key has been handled

int sure();      // Enter: confirm, then launch
int begindoom(); // write the response files and run the game
void shell();    // d, D: an interactive shell

// Called at the end of every pass of the key loop when set; null in the
// program. The one point where a test sees the menu whole between keys, for
// checks that no single handler's test can make.
extern void (*after_pass)();

}  // namespace lanzor
