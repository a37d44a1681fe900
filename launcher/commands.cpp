#include <cstdlib>
#include <cstring>
#include <string>

#include "console/conio.h"
#include "console/platform.h"
#include "handlers.h"
#include "menus/menus.h"
#include "state.h"

extern char** environ;

namespace lanzor {

// The logo in its first colours, not the title's rolled ones; the terminal
// keeps it after the program ends, with the prompt below it.
void quit() {
    _setcursortype(2);
    textbackground(0);
    clrscr();
    const int colours[3] = {8, 7, 15};
    for (int row = 0; row < 3; ++row) {
        textcolor(colours[row]);
        gotoxy(22, wherey());
        cprintf("%s\r\n", kLogo[row]);
    }
}

// A child cannot change the launcher's directory, so there is nothing to
// restore afterwards, and no "cd" command line is ever built from a
// directory name. The shell runs directly, with the user's own environment.
void shell() {
    gettext(1, 1, 80, 25, saved.buffer);
    saved.xpos = wherex();
    saved.ypos = wherey();

    textbackground(0);
    clrscr();
    textcolor(15);
    cprintf("Type EXIT to return to Lanzor\r\n");

    const char* sh = std::getenv("SHELL");
    if (!sh || !*sh) sh = "/bin/sh";
    const char* const argv[] = {sh, nullptr};
    // A shell's exit status is its last command's, no failure of the user's:
    // only one that never started is worth a word before the menu comes back.
    const ChildRun run = run_in_terminal(argv, environ);
    if (!run.started) {
        const std::string why = std::string("Lanzor: cannot start the shell \"") + sh + "\": " +
                                std::strerror(run.error);
        pause_for(why.c_str());
    }

    puttext(1, 1, 80, 25, saved.buffer);
    _setcursortype(1);
    textbackground(7);
    gotoxy(saved.xpos, saved.ypos);
}

}  // namespace lanzor
