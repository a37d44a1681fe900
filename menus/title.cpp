#include "console/conio.h"
#include "menus.h"

namespace lanzor {

Title logo_colours;

// LANZOR, three columns a letter and one blank between, in CP437:
//   ╥   ╓─╖ ╥╖╥ ──╖ ╓─╖ ╓─┐
//   ║   ╟─╢ ║╙╢ ╓─╜ ║ ║ ╟─┘
//   ╙── ╨ ╨ ╨ ╨ ╙── ╙─╜ ╨ ╨
const char* const kLogo[3] = {
    "\xD2   \xD6\xC4\xB7 \xD2\xB7\xD2 \xC4\xC4\xB7 \xD6\xC4\xB7 \xD6\xC4\xBF",
    "\xBA   \xC7\xC4\xB6 \xBA\xD3\xB6 \xD6\xC4\xBD \xBA \xBA \xC7\xC4\xD9",
    "\xD3\xC4\xC4 \xD0 \xD0 \xD0 \xD0 \xD3\xC4\xC4 \xD3\xC4\xBD \xD0 \xD0",
};

namespace {

// Each blank takes the colour of the word it leads into, except the one
// after "v1.2", which stays white.
void credit_line() {
    textcolor(8);
    cprintf("                      L");
    textcolor(7);
    cprintf("a");
    textcolor(15);
    cprintf("nzor");
    textcolor(8);
    cprintf("    v");
    textcolor(7);
    cprintf("1");
    textcolor(15);
    cprintf(".2 ");
    textcolor(8);
    cprintf("    B");
    textcolor(7);
    cprintf("y");
    textcolor(8);
    cprintf(" H");
    textcolor(7);
    cprintf("o");
    textcolor(15);
    cprintf("bart");
}

void prompt() {
    textcolor(15);
    cprintf("                         < P");
    textcolor(7);
    cprintf("r");
    textcolor(8);
    cprintf("ess");
    textcolor(15);
    cprintf(" A");
    textcolor(7);
    cprintf("n");
    textcolor(8);
    cprintf("y");
    textcolor(15);
    cprintf(" K");
    textcolor(7);
    cprintf("e");
    textcolor(8);
    cprintf("y");
    textcolor(15);
    cprintf(" T");
    textcolor(7);
    cprintf("o");
    textcolor(15);
    cprintf(" C");
    textcolor(7);
    cprintf("o");
    textcolor(8);
    cprintf("ntinue");
    textcolor(15);
    cprintf(" >");
}

}  // namespace

int title() {
    Title& t = logo_colours;
    textbackground(0);
    clrscr();
    credit_line();
    cprintf("\r\n\n\n\n\n\n\n\n\n");
    const int colours[3] = {t.y, t.x, t.z};
    for (int row = 0; row < 3; ++row) {
        textcolor(colours[row]);
        gotoxy(22, wherey());
        cprintf("%s\r\n", kLogo[row]);
    }
    cprintf("\n\n\n\n\n\n\n\n\n\n\n");
    prompt();
    _setcursortype(0);

    // delay() sleeps, so the screen costs nothing while it waits; the key
    // that ends it is left for main to read.
    while (!kbhit()) {
        t.temp = t.z;
        t.z = t.x;
        t.x = t.y;
        t.y = t.temp;
        delay(600);
        textcolor(t.y);
        gotoxy(22, 10);
        cprintf("%s\r\n", kLogo[0]);
        textcolor(t.x);
        gotoxy(22, 11);
        cprintf("%s\r\n", kLogo[1]);
        textcolor(t.z);
        gotoxy(22, 12);
        cprintf("%s\r\n", kLogo[2]);
    }
    return 0;
}

}  // namespace lanzor
