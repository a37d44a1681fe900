#include "console/conio.h"
#include "console/keys.h"
#include "handlers.h"
#include "launch.h"
#include "screens/menu/menu.h"
#include "screens/title/title.h"

namespace lanzor {

Launch launch;
void (*after_pass)() = nullptr;

int run() {
    title();
    // The key that ended the title screen is discarded, both codes of an
    // extended one: a scan code left behind would be read as a menu key
    // (PgDn's 81 is "Q", F10's 68 is "D").
    if (getch() == KEY_EXTENDED) getch();
    menu();
    control();
    textcolor(WHITE);
    return 0;
}

int control() {
    for (;;) {
        switch (getch()) {
            case KEY_SPACE: space(); break;
            case KEY_ENTER: sure(); break;
            case 'q': case 'Q': case KEY_ESC: quit(); return 0;
            case 'd': case 'D': shell(); break;
            case KEY_EXTENDED: arrows(getch()); break;
            default: break;
        }
        if (after_pass) after_pass();
    }
}

}  // namespace lanzor
