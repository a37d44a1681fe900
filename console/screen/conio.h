#pragma once
// The DOS text-console vocabulary the whole program is written in. Every
// operation works on the run's one console (console.h): the screen model
// plus the backend that shows it and supplies keys. The DOS services show
// the screen, hand the terminal to a child and end the program through the
// same backend.
#include "console/screen/cell.h"

namespace lanzor {

class Backend;

// attach() starts the run's console afresh on a backend (tests do this for
// every case); detach() when the backend goes away.
void attach(Backend& backend);
void detach();

void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);
int wherex();
int wherey();
void textcolor(int c);
void textbackground(int c);
void clrscr();
void insline();
// printf-style; the result is drawn by the console rules for BEL, BS, LF, CR.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int putch(int ch);
int gettext(int left, int top, int right, int bottom, void* dest);
int puttext(int left, int top, int right, int bottom, const void* src);
void _setcursortype(int shape);
// Clears from the cursor's row to the bottom and leaves those rows in the
// terminal's own colours (attributes reset, then erased), so that a shell or
// a game that goes on there does so on the terminal's own background, light
// or dark. Drawing there takes the rows back.
void leave_to_terminal();

int getch();
int getche();
int kbhit();
void delay(unsigned ms);
// delay() cut short by a key: sleeps up to ms milliseconds and returns
// kbhit() as soon as a key is waiting, so a screen that waits between steps
// answers the key at once. Reads nothing.
int kbdelay(unsigned ms);

}  // namespace lanzor
