#include "console/screen/conio.h"
#include "screens/title/title.h"

namespace lanzor {

// The logo in its first colours, not the title's rolled ones; the terminal
// keeps it after the program ends, with the prompt below it. The rows below
// the logo are the terminal's own, so the shell goes on on its own
// background, light or dark.
void quit() {
    _setcursortype(NORMALCURSOR);
    textbackground(BLACK);
    clrscr();
    draw_logo(1, kLogoStart);
    leave_to_terminal();
}

}  // namespace lanzor
