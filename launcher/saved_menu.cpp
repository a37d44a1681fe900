/*
 * Copies the screen and cursor position into shared program state; a second save overwrites the
 * first.
 */
#include "launcher/saved_menu.h"

#include "console/screen/conio.h"
#include "model/program.h"

namespace lanzor {

// gettext is passed no size, so a shorter buffer would be overrun.
static_assert(sizeof program.buffer >= kScreenBytes, "buffer holds the whole screen");

void save_menu() {
    program.xpos = wherex();
    program.ypos = wherey();
    gettext(1, 1, kScreenWidth, kScreenHeight, program.buffer);
}

void put_back_menu() { puttext(1, 1, kScreenWidth, kScreenHeight, program.buffer); }

void put_back_menu_with_cursor() {
    put_back_menu();
    // puttext does not move the cursor.
    gotoxy(program.xpos, program.ypos);
}

}  // namespace lanzor
