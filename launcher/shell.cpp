#include <cstdlib>
#include <cstring>
#include <string>

#include "console/dos/platform.h"
#include "console/screen/conio.h"
#include "launcher/main_sequence.h"
#include "launcher/saved_menu.h"

extern char** environ;

namespace lanzor {

// A child cannot change the launcher's directory, so there is nothing to
// restore afterwards, and no "cd" command line is ever built from a
// directory name. The shell runs directly, with the user's own environment.
void shell() {
    save_menu();

    textbackground(BLACK);
    clrscr();
    textcolor(WHITE);
    cprintf("Type EXIT to return to Lanzor\r\n");
    // The shell's own lines go on its own background.
    leave_to_terminal();

    const char* sh = std::getenv("SHELL");
    if (!sh || !*sh) sh = "/bin/sh";
    const char* const argv[] = {sh, nullptr};
    // A shell's exit status is its last command's, no failure of the user's:
    // only one that never started is worth a word before the menu comes back.
    // What the user left running there is theirs.
    const dos::ChildRun run = dos::run_in_terminal(argv, environ, nullptr, dos::Leftovers::keep);
    if (!run.started) {
        const std::string why =
            std::string("Lanzor: cannot start the shell \"") + sh + "\": " + std::strerror(run.error);
        dos::pause_for(why.c_str());
    }

    put_back_menu_with_cursor();
    _setcursortype(SOLIDCURSOR);
    textbackground(LIGHTGRAY);
}

}  // namespace lanzor
