#include "screens/title/title.h"
#include "console/screen/conio.h"

namespace lanzor {

namespace {

// Each blank takes the colour of the word it leads into, except the one
// after "v1.2", which stays white.
void credit_line() {
    textcolor(DARKGRAY);
    cprintf("                      L");
    textcolor(LIGHTGRAY);
    cprintf("a");
    textcolor(WHITE);
    cprintf("nzor");
    textcolor(DARKGRAY);
    cprintf("    v");
    textcolor(LIGHTGRAY);
    cprintf("1");
    textcolor(WHITE);
    cprintf(".2 ");
    textcolor(DARKGRAY);
    cprintf("    B");
    textcolor(LIGHTGRAY);
    cprintf("y");
    textcolor(DARKGRAY);
    cprintf(" H");
    textcolor(LIGHTGRAY);
    cprintf("o");
    textcolor(WHITE);
    cprintf("bart");
}

void prompt() {
    textcolor(WHITE);
    cprintf("                         < P");
    textcolor(LIGHTGRAY);
    cprintf("r");
    textcolor(DARKGRAY);
    cprintf("ess");
    textcolor(WHITE);
    cprintf(" A");
    textcolor(LIGHTGRAY);
    cprintf("n");
    textcolor(DARKGRAY);
    cprintf("y");
    textcolor(WHITE);
    cprintf(" K");
    textcolor(LIGHTGRAY);
    cprintf("e");
    textcolor(DARKGRAY);
    cprintf("y");
    textcolor(WHITE);
    cprintf(" T");
    textcolor(LIGHTGRAY);
    cprintf("o");
    textcolor(WHITE);
    cprintf(" C");
    textcolor(LIGHTGRAY);
    cprintf("o");
    textcolor(DARKGRAY);
    cprintf("ntinue");
    textcolor(WHITE);
    cprintf(" >");
}

}  // namespace

int title() {
    LogoColours& t = program.logo;
    if (t.y == 0) t = kLogoStart;
    textbackground(BLACK);
    clrscr();
    credit_line();
    draw_logo(10, t);
    cprintf("\n\n\n\n\n\n\n\n\n\n\n");
    prompt();
    _setcursortype(NOCURSOR);

    // The wait sleeps, so the screen costs nothing while it waits, and ends
    // with the key, so the menu follows it at once; the key is left for main
    // to read.
    while (!kbhit()) {
        t = LogoColours{t.z, t.y, t.x};
        kbdelay(600);
        draw_logo(10, t);
    }
    return 0;
}

}  // namespace lanzor
