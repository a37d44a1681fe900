#pragma once
#include "cell.h"

namespace lanzor {

// The whole screen and the cursor, taken when made, so that a screen drawn
// over them (the dialog, the shell, the WAD picker) can be taken away and
// what was under it put back cell for cell. The cursor matters because on
// the menu it is the selection.
class SavedScreen {
public:
    SavedScreen();
    // The cells only, as gettext took them.
    void put_back() const;
    // The cursor too, within the window then in force.
    void put_back_with_cursor() const;

private:
    char cells_[kScreenBytes];
    int x_, y_;
};

}  // namespace lanzor
