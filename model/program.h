#pragma once
// The state of the run: the menu's choices, the WAD picker's slots and names,
// the saved screen, the launch buffers and the logo's colours. One instance,
// `program`, lives as long as the run and is never saved; a test starts from a
// fresh state by assigning a default-made one.
#include <cstdint>

#include "console/dos/name_max.h"
#include "model/options.h"

namespace lanzor {

constexpr int kSlots = 10;
constexpr int kSlotSize = kNameMax + 1;
constexpr int kWadNames = 150;  // the most names the picker lists

// The launch builder's buffers, made whole by every launch and kept until
// the next one. Room for the longest text the builder can make (launch.cpp
// checks it when it is compiled): every option at once, since the builder
// does not keep to the groups, and ten names of the longest a file name can be.
struct Launch {
    char doomparms[2816] = {};  // the response file's text
    char modem[48] = {};        // the serial batch file's line
    char num[8] = {};           // the Dial number as the line carries it
};

// The logo's row colours, rolled by the title screen and kept after it. All
// 0 until the title starts them at kLogoStart: 0 (black) is none of the
// logo's colours, and a Program that is all zeros at first lies in the
// binary's zero-filled memory, of which the run touches only what it uses,
// rather than in its data, which is read in whole.
struct LogoColours {
    // y, x and z are the logo's rows, not cells.
    std::int16_t y = 0;  // top row
    std::int16_t x = 0;  // middle row
    std::int16_t z = 0;  // bottom row
};
// The colours the logo starts in, and the quit screen's.
inline constexpr LogoColours kLogoStart{8, 7, 15};  // DARKGRAY, LIGHTGRAY, WHITE

struct Program {
    // --- the main menu: the option grid and the digit fields' buffers.
    // c[x][y] is 1 when the option whose cell is (x,y) is selected; only the
    // option cells are ever written.
    std::int16_t c[80][80] = {};
    char turbo[4] = {};  // three digits and a terminator
    char warp[4] = {};   // episode, blank, mission, terminator
    char saved[2] = {};
    char port[2] = {};
    char dial[7] = {};  // seven digits, no terminator

    // --- the WAD picker.
    // The WAD slots file1..file10, numbered as the boxes on the screen: slot
    // k, file<k>, is files[k - 1]. Each holds the name on disk of a chosen
    // file, which the game is given, or is empty (shorter than 4 characters;
    // the picker writes a single blank).
    char files[kSlots][kSlotSize] = {};
    // Names found, from entry 1, as listed: DOS names, a long one by its
    // alias. Entry 0 stays empty and marks the top.
    char wads[kWadNames + 1][14] = {};
    // The name on disk of each entry of wads.
    char longnames[kWadNames + 1][kSlotSize] = {};
    int current = 0;  // the entry the list's highlight is on

    // --- the menu under a screen drawn over it (the dialog, the shell, the
    // picker, never two at once): the cells as gettext takes them, 4000 bytes
    // used, and the cursor, which on the menu is the selection.
    char buffer[4096] = {};
    int xpos = 0, ypos = 0;

    Launch launch;
    LogoColours logo;

    // Slot k, 1 to 10; nullptr for any other k.
    char* slot(int k) { return (k >= 1 && k <= kSlots) ? files[k - 1] : nullptr; }
    const char* slot(int k) const { return (k >= 1 && k <= kSlots) ? files[k - 1] : nullptr; }
    // The buffer of a digit field, or nullptr for Field::none and Field::wads
    // (whose names are the slots).
    char* field(Field f);
    const char* field(Field f) const;
};

extern Program program;

}  // namespace lanzor
