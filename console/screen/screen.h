#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/screen/cell.h"

namespace lanzor {

// The 80x25 text screen as the program sees it: cells, the text window,
// the cursor, the current attribute and the cursor shape. Pure state, no I/O:
// every drawing operation of the console is carried out here exactly, and a
// backend shows the result.
//
// Invariants: the window lies inside the screen; the cursor lies inside the
// window. Out-of-range requests are ignored, as the DOS console ignores them.
// Coordinates taken and returned by the operations are 1-based; window
// operations are relative to the window, gettext/puttext use the screen.
class Screen {
public:
    Screen();

    void window(int left, int top, int right, int bottom);
    void gotoxy(int x, int y);
    int wherex() const { return cur_x_ - win_left_ + 1; }
    int wherey() const { return cur_y_ - win_top_ + 1; }
    void textcolor(int c);
    void textbackground(int c);
    void clrscr();
    void insline();
    // Draws text at the cursor by the cprintf rules (BEL, BS, LF, CR, wrap, scroll).
    void write(std::string_view text);
    void putch(std::uint8_t ch);
    // Rectangles in screen coordinates, two bytes a cell (character, attribute).
    // Return 1 on success, 0 when the rectangle is not on the screen.
    int gettext(int left, int top, int right, int bottom, void* dest) const;
    int puttext(int left, int top, int right, int bottom, const void* src);
    void setcursortype(int shape);
    // From the cursor's row to the bottom the screen is left to the
    // terminal: blanks in the current attribute, shown in the terminal's own
    // colours, for a shell or a game that goes on there. Drawing into those
    // rows, or clearing or scrolling them, takes them all back.
    void leave_to_terminal();

    // Read-only views for backends and tests; x, y are 1-based screen coordinates.
    const Cell& at(int x, int y) const { return cells_[y - 1][x - 1]; }
    std::uint8_t attr() const { return attr_; }
    int cursor_shape() const { return shape_; }
    int cursor_col() const { return cur_x_; }  // screen coordinates
    int cursor_row() const { return cur_y_; }
    int win_left() const { return win_left_; }
    int win_top() const { return win_top_; }
    int win_right() const { return win_right_; }
    int win_bottom() const { return win_bottom_; }
    // Bells rung so far; a backend sounds those it has not sounded yet.
    long bells() const { return bells_; }
    // The first row left to the terminal; 0 when none is.
    int terminal_from() const { return terminal_from_; }
    // Names what the screen shows (cells, cursor, shape, bells): it changes
    // with every operation that may change any of them, and is never the
    // same for two states, whichever Screen holds them, so a backend that
    // has shown a version need not look at the cells again. Never 0.
    std::uint64_t version() const { return version_; }

private:
    void line_feed();
    void scroll_up();
    void changed();
    void take_back(int bottom);

    Cell cells_[kScreenHeight][kScreenWidth];
    int win_left_ = 1, win_top_ = 1, win_right_ = kScreenWidth, win_bottom_ = kScreenHeight;
    int cur_x_ = 1, cur_y_ = 1;
    std::uint8_t attr_ = make_attr(LIGHTGRAY, BLACK);
    int shape_ = NORMALCURSOR;
    long bells_ = 0;
    int terminal_from_ = 0;
    std::uint64_t version_ = 0;
};

}  // namespace lanzor
