#pragma once
// The menu under a screen drawn over it (the dialog, the shell, the WAD
// picker), kept in the program's `buffer`, `xpos` and `ypos` so that it can
// be put back cell for cell. The cursor matters because on the menu it is
// the selection. One saved menu at a time: those screens never nest.

namespace lanzor {

void save_menu();
// The cells only, as gettext took them.
void put_back_menu();
// The cursor too, within the window then in force.
void put_back_menu_with_cursor();

}  // namespace lanzor
