#pragma once
// The launcher's program-wide state: plain structs, one instance each for the
// run. A test starts from a fresh state by assigning a default-made one.
#include <cstdint>

#include "options.h"

namespace lanzor {

// The user's choices: the option grid and the digit-field buffers.
struct Choices {
    // c[x][y] is 1 when the option whose cell is (x,y) is selected; only the
    // 24 option cells are ever written.
    std::int16_t c[80][80] = {};
    char turbo[4] = {};  // three digits and a terminator
    char warp[4] = {};   // episode, blank, mission, terminator
    char saved[2] = {};
    char port[2] = {};
    char dial[7] = {};   // seven digits, no terminator
    char a = 0;          // key code read by the key loop in this pass
    char b = 0;          // second code of an extended key
};

// The whole screen saved around the dialog, the shell and the WAD picker.
struct Saved {
    char buffer[4096] = {};
    int xpos = 0;
    int ypos = 0;
    char play = 0;  // the dialog's last key
};

// The launch builder's buffers.
struct Launch {
    // Room for the longest text the builder can make (begindoom.cpp checks it
    // when it is compiled): every option at once, since the builder does not
    // keep to the groups, and ten names of the longest a file name can be.
    char doomparms[2816] = {};
    char modem[48] = {};
    char num[8] = {};
    int handle = -1;
    int length = 0;
    int res = 0;
    int result = 0;
};

extern Choices choices;

// The buffer of a digit field in `choices`, or nullptr for Field::none and
// Field::wads (whose slots the picker owns).
char* field_buffer(Field field);
extern Saved saved;
extern Launch launch;

}  // namespace lanzor
