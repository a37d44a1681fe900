#pragma once
// The WAD picker: the ten WAD slots, the name table and the picker's own state.
#include "console/platform.h"

namespace lanzor {

constexpr int kSlotSize = kNameMax + 1;

struct Picker {
    // WAD slots, numbered as the boxes on the screen: the name on disk of a
    // chosen file, which the game is given, or empty (shorter than 4
    // characters; the picker writes a single blank).
    char file1[kSlotSize] = {}, file2[kSlotSize] = {}, file3[kSlotSize] = {};
    char file4[kSlotSize] = {}, file5[kSlotSize] = {}, file6[kSlotSize] = {};
    char file7[kSlotSize] = {}, file8[kSlotSize] = {}, file9[kSlotSize] = {};
    char file10[kSlotSize] = {};
    // Names found, from entry 1, as listed: DOS names, a long one by its
    // alias. Entry 0 stays empty and marks the top.
    char wads[151][14] = {};
    // The name on disk of each entry of wads.
    char longnames[151][kSlotSize] = {};
    int current = 0;
    int ypost = 0;
    char d = 0, e = 0;
    lanzor::ffblk ffblk{};
    int done = 0;
    int i = 0;
};
extern Picker picker;

// Slot k, 1 to 10.
char* slot(int k);

int external();    // paints the picker's frame
int extcontrol();  // the picker's key loop; returns on Esc

}  // namespace lanzor
