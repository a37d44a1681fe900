#pragma once
// The opening screen and the quit screen, which share the logo.
#include <cstdint>

namespace lanzor {

int title();  // the opening screen; returns once a key is waiting, unread
void quit();  // q, Q, Esc: the logo the terminal keeps after the program ends

// The logo's row colours, rolled by the title screen.
struct Title {
    std::int16_t y = 8;   // top row, DARKGRAY
    std::int16_t x = 7;   // middle row, LIGHTGRAY
    std::int16_t z = 15;  // bottom row, WHITE
};
extern Title logo_colours;

// The three rows of the logo, as CP437 text.
extern const char* const kLogo[3];

// Draws the logo's three rows from row `top`, in the colours of `colours`;
// the cursor is left on the row below it.
void draw_logo(int top, const Title& colours);

}  // namespace lanzor
