#pragma once
// The WAD picker: it fills the WAD slots from the names the directory holds
// (the slots, the name table and the picker's place in it are the model's).
// The screen is part of that state: in the list the window is the list window
// and the cursor on its column 1, in the slot column the window is the whole
// screen and the cursor on column 39, so wherex() tells the two apart, and
// the cursor's row is the slot under it.

namespace lanzor {

int external();  // paints the picker's frame
// The picker's key loop; returns on Esc, with the screen cleared and the
// cursor and background of the menu's External Wad cell it was opened from.
int extcontrol();

}  // namespace lanzor
