#pragma once
// The user's choices on the main menu: one instance for the run. A test starts
// from a fresh state by assigning a default-made one.
#include <cstdint>

#include "options.h"

namespace lanzor {

// The option grid and the digit-field buffers.
struct Choices {
    // c[x][y] is 1 when the option whose cell is (x,y) is selected; only the
    // 24 option cells are ever written.
    std::int16_t c[80][80] = {};
    char turbo[4] = {};  // three digits and a terminator
    char warp[4] = {};   // episode, blank, mission, terminator
    char saved[2] = {};
    char port[2] = {};
    char dial[7] = {};   // seven digits, no terminator
};

extern Choices choices;

// The buffer of a digit field in `choices`, or nullptr for Field::none and
// Field::wads (whose slots the picker owns).
char* field_buffer(Field field);

}  // namespace lanzor
