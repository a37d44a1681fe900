#pragma once
#include <cstdint>

namespace lanzor {

int title();  // the opening screen; returns once a key is waiting, unread
int menu();   // draws the main menu once

// The logo's row colours, rolled by the title screen.
struct Title {
    std::int16_t y = 8;   // top row
    std::int16_t x = 7;   // middle row
    std::int16_t z = 15;  // bottom row
    std::int16_t temp = 0;
};
extern Title logo_colours;

// The three rows of the logo, as CP437 text; the quit screen draws them too.
extern const char* const kLogo[3];

}  // namespace lanzor
