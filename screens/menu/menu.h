#pragma once
// The main menu: drawn once, then changed in place by its key handlers. The
// screen is the menu's state: the cursor standing on an option cell is the
// selection, and the marks show what the option grid holds. None of the
// handlers takes more than the key: each works from the cursor and the choices.

namespace lanzor {

int menu();  // draws the main menu once
// Space: select or clear the option under the cursor. True when it selected
// External Wad, whose WAD picker the key loop opens next.
bool space();
void arrows(int scan);  // an extended key, by its scan code: move among the options

// The check mark of an option cell, CP437 √.
constexpr char kCheck = '\xFB';

}  // namespace lanzor
