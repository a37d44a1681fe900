#include "console/conio.h"
#include "handlers.h"
#include "menus/menus.h"
#include "state.h"

namespace lanzor {

Choices choices;
Saved saved;
Launch launch;
void (*after_pass)() = nullptr;

char* field_buffer(Field field) {
    switch (field) {
        case Field::turbo: return choices.turbo;
        case Field::warp: return choices.warp;
        case Field::saved: return choices.saved;
        case Field::port: return choices.port;
        case Field::dial: return choices.dial;
        default: return nullptr;
    }
}

int run() {
    title();
    // The key that ended the title screen is discarded, both codes of an
    // extended one: a scan code left behind would be read as a menu key
    // (PgDn's 81 is "Q", F10's 68 is "D").
    if (getch() == 0) getch();
    menu();
    control();
    textcolor(15);
    return 0;
}

int control() {
    for (;;) {
        choices.a = static_cast<char>(getch());
        switch (static_cast<unsigned char>(choices.a)) {
            case 32: space(); break;
            case 13: sure(); break;
            case 113: case 81: case 27: quit(); return 0;
            case 100: case 68: shell(); break;
            case 0:
                choices.b = static_cast<char>(getch());
                arrows();
                break;
            default: break;
        }
        if (after_pass) after_pass();
    }
}

}  // namespace lanzor
