#include "console/screen/conio.h"
#include "screens/title/title.h"

namespace lanzor {

// The logo in its first colours, not the title's rolled ones; the terminal
// keeps it after the program ends, with the prompt below it.
void quit() {
    _setcursortype(NORMALCURSOR);
    textbackground(BLACK);
    clrscr();
    draw_logo(1, kLogoStart);
}

}  // namespace lanzor
