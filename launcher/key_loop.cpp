#include "console/screen/conio.h"
#include "console/screen/keys.h"
#include "launcher/main_sequence.h"
#include "screens/menu/menu.h"
#include "screens/title/title.h"

namespace lanzor {

int run(const AfterPass& after_pass) {
    title();
    // The key that ended the title screen is discarded, both codes of an
    // extended one: a scan code left behind would be read as a menu key
    // (PgDn's 81 is "Q", F10's 68 is "D").
    if (getch() == KEY_EXTENDED) getch();
    menu();
    control(after_pass);
    textcolor(WHITE);
    return 0;
}

int control(const AfterPass& after_pass) {
    for (;;) {
        switch (getch()) {
            case KEY_SPACE:
                if (space()) openpicker();
                break;
            case KEY_ENTER: sure(); break;
            // clang-format off
            case 'q': case 'Q': case KEY_ESC: quit(); return 0;
            case 'd': case 'D': shell(); break;
            // clang-format on
            case KEY_EXTENDED: arrows(getch()); break;
            default: break;
        }
        if (after_pass) after_pass();
    }
}

}  // namespace lanzor
