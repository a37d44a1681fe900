/*
 * Paints a blue box over whatever is on the screen, then blocks until Y or N is pressed.
 */
#include <string>

#include "console/screen/conio.h"
#include "screens/dialog/dialog.h"

namespace lanzor {

namespace {

void piece(int colour, const std::string& text) {
    textcolor(colour);
    cprintf("%s", text.c_str());
}

std::string times(char ch, int n) { return std::string(static_cast<size_t>(n), ch); }

// A raised slab lit from the top right, with a sunken box inside it.
void frame() {
    // Each row comes to 49 cells, columns 14 to 62, the width ask_to_play() clears: 2 + 46 + 1
    // here, 1 + 47 + 1 on the next.
    gotoxy(14, 10);
    piece(LIGHTGRAY, "\xDB\xDF");
    piece(WHITE, times('\xDF', 46) + "\xDB");

    gotoxy(14, 11);
    piece(DARKGRAY, "\xDB");
    piece(LIGHTMAGENTA, "  \xDA" + times('\xC4', 41) + "\xBF  ");
    piece(WHITE, "\xDB");

    gotoxy(14, 12);
    piece(DARKGRAY, "\xDB");
    piece(LIGHTMAGENTA, "  \xB3");
    piece(CYAN, "   Play DooM With These Options? Y/N:    ");
    piece(MAGENTA, "\xB3");
    piece(WHITE, "  \xDB");

    gotoxy(14, 13);
    piece(DARKGRAY, "\xDB");
    piece(LIGHTMAGENTA, "  \xC0");
    piece(MAGENTA, times('\xC4', 41) + "\xD9  ");
    piece(WHITE, "\xDB");

    gotoxy(14, 14);
    piece(DARKGRAY, "\xDB" + times('\xDC', 46));
    piece(LIGHTGRAY, "\xDC\xDB");
}

}  // namespace

bool ask_to_play() {
    window(14, 10, 62, 14);
    textbackground(BLUE);
    clrscr();
    // clrscr() filled just the box's window; frame() places its rows in whole-screen coordinates,
    // so the window is widened first.
    window(1, 1, kScreenWidth, kScreenHeight);
    frame();
    textcolor(WHITE);
    // The third blank after "Y/N:".
    gotoxy(57, 12);
    for (;;) {
        const int key = getch();
        if (key == 'n' || key == 'N') return false;
        if (key == 'y' || key == 'Y') return true;
    }
}

}  // namespace lanzor
