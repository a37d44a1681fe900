#include "console/screen/conio.h"
#include "launcher/main_sequence.h"
#include "launcher/saved_menu.h"
#include "screens/dialog/dialog.h"

namespace lanzor {

// The cursor is the menu's selection, so it is carried across the dialog.
int sure() {
    save_menu();
    if (ask_to_play()) {
        // The builder clears the screen with this background: the game
        // starts on black.
        textbackground(BLACK);
        begindoom();
        _setcursortype(SOLIDCURSOR);
    }
    put_back_menu_with_cursor();
    textbackground(LIGHTGRAY);
    return 0;
}

}  // namespace lanzor
