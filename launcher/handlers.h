#pragma once
// The main menu's key loop and the handlers it dispatches to. None takes
// arguments: each works from the cursor position and the program's state.

namespace lanzor {

int run();       // the main sequence: title, menu, key loop; returns the exit status
int control();   // the key loop; returns when a quit key has been handled

void arrows();   // extended key, second code in choices.b
void space();    // select or clear the option under the cursor
int sure();      // Enter: confirm, then launch
int begindoom(); // write the response files and run the game
void quit();     // q, Q, Esc: the quit screen
void shell();    // d, D: an interactive shell
void openpicker();  // the WAD picker over the saved menu

// Called at the end of every pass of the key loop when set; null in the
// program. The one point where a test sees the menu whole between keys, for
// checks that no single handler's test can make.
extern void (*after_pass)();

}  // namespace lanzor
