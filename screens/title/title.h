#pragma once
// The opening screen and the quit screen, which share the logo.
#include "model/program.h"

namespace lanzor {

// The opening screen, rolling the logo's colours in `program.logo`; returns
// once a key is waiting, unread.
int title();
void quit();  // q, Q, Esc: the logo the terminal keeps after the program ends

// The three rows of the logo, as CP437 text.
extern const char* const kLogo[3];

// Draws the logo's three rows from row `top`, in the colours of `colours`;
// the cursor is left on the row below it.
void draw_logo(int top, const LogoColours& colours);

}  // namespace lanzor
