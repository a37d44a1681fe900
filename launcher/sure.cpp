#include <string>

#include "console/conio.h"
#include "handlers.h"
#include "state.h"

namespace lanzor {

namespace {

void piece(int colour, const std::string& text) {
    textcolor(colour);
    cprintf("%s", text.c_str());
}

std::string times(char ch, int n) { return std::string(static_cast<size_t>(n), ch); }

// A raised slab lit from the top right, with a sunken box inside it.
void frame() {
    gotoxy(14, 10);
    piece(7, "\xDB\xDF");
    piece(15, times('\xDF', 46) + "\xDB");

    gotoxy(14, 11);
    piece(8, "\xDB");
    piece(13, "  \xDA" + times('\xC4', 41) + "\xBF  ");
    piece(15, "\xDB");

    gotoxy(14, 12);
    piece(8, "\xDB");
    piece(13, "  \xB3");
    piece(3, "   Play DooM With These Options? Y/N:    ");
    piece(5, "\xB3");
    piece(15, "  \xDB");

    gotoxy(14, 13);
    piece(8, "\xDB");
    piece(13, "  \xC0");
    piece(5, times('\xC4', 41) + "\xD9  ");
    piece(15, "\xDB");

    gotoxy(14, 14);
    piece(8, "\xDB" + times('\xDC', 46));
    piece(7, "\xDC\xDB");
}

}  // namespace

// The cursor is the menu's selection, so it is carried across the dialog.
int sure() {
    gettext(1, 1, 80, 25, saved.buffer);
    saved.xpos = wherex();
    saved.ypos = wherey();

    window(14, 10, 62, 14);
    textbackground(1);
    clrscr();
    window(1, 1, 80, 25);
    frame();
    textcolor(15);
    gotoxy(57, 12);

    // Every other code is ignored, both codes of an extended key included.
    for (;;) {
        saved.play = static_cast<char>(getch());
        if (saved.play == 'n' || saved.play == 'N') {
            puttext(1, 1, 80, 25, saved.buffer);
            textbackground(7);
            gotoxy(saved.xpos, saved.ypos);
            return 0;
        }
        if (saved.play == 'y' || saved.play == 'Y') {
            // The builder clears the screen with this background: the game
            // starts on black.
            textbackground(0);
            begindoom();
            _setcursortype(1);
            textbackground(7);
            puttext(1, 1, 80, 25, saved.buffer);
            gotoxy(saved.xpos, saved.ypos);
            return 0;
        }
    }
}

}  // namespace lanzor
