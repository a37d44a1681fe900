#pragma once
// The WAD picker: the ten WAD slots, the name table and the picker's own state.
// The screen is part of that state: in the list the window is the list window
// and the cursor on its column 1, in the slot column the window is the whole
// screen and the cursor on column 39, so wherex() tells the two apart, and
// the cursor's row is the slot under it.
#include "console/name_max.h"

namespace lanzor {

constexpr int kSlots = 10;
constexpr int kSlotSize = kNameMax + 1;
constexpr int kWadNames = 150;  // the most names the list holds

struct Picker {
    // The WAD slots file1..file10, numbered as the boxes on the screen: slot
    // k is files[k - 1]. Each holds the name on disk of a chosen file, which
    // the game is given, or is empty (shorter than 4 characters; the picker
    // writes a single blank).
    char files[kSlots][kSlotSize] = {};
    // Names found, from entry 1, as listed: DOS names, a long one by its
    // alias. Entry 0 stays empty and marks the top.
    char wads[kWadNames + 1][14] = {};
    // The name on disk of each entry of wads.
    char longnames[kWadNames + 1][kSlotSize] = {};
    int current = 0;  // the entry the list's highlight is on
};
extern Picker picker;

// Slot k, 1 to 10; nullptr for any other k.
char* slot(int k);

int external();     // paints the picker's frame
int extcontrol();   // the picker's key loop; returns on Esc
void openpicker();  // the picker over the screen, which is put back after it

}  // namespace lanzor
