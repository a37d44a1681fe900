#pragma once
// The WAD picker: the ten WAD slots, the name table and the picker's own state.
#include "console/platform.h"

namespace lanzor {

struct Picker {
    // WAD slots, numbered as the boxes on the screen: a file name of at most
    // 12 characters, or empty (shorter than 4 characters; the picker writes
    // a single blank).
    char file1[14] = {}, file2[14] = {}, file3[14] = {}, file4[13] = {}, file5[14] = {};
    char file6[14] = {}, file7[14] = {}, file8[14] = {}, file9[14] = {}, file10[14] = {};
    // Names found, from entry 1; entry 0 stays empty and marks the top.
    char wads[151][14] = {};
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
