/*
 * Copies cells and cursor through conio; putting them back leaves the window and current colours
 * as they are.
 */
#include "saved_screen.h"

#include "conio.h"

namespace lanzor {

SavedScreen::SavedScreen() : x_(wherex()), y_(wherey()) {
    gettext(1, 1, kScreenWidth, kScreenHeight, cells_);
}

void SavedScreen::put_back() const { puttext(1, 1, kScreenWidth, kScreenHeight, cells_); }

void SavedScreen::put_back_with_cursor() const {
    put_back();
    gotoxy(x_, y_);
}

}  // namespace lanzor
