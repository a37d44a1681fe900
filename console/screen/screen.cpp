#include "console/screen/screen.h"

#include <cstring>

namespace lanzor {

namespace {
// One count for every Screen of the process: a copy keeps its source's
// version along with its cells, anything else gets a fresh one.
std::uint64_t last_version = 0;
}  // namespace

void Screen::changed() { version_ = ++last_version; }

// Cells changed down to row bottom: rows left to the terminal among them
// are the model's again.
void Screen::take_back(int bottom) {
    if (terminal_from_ && bottom >= terminal_from_) terminal_from_ = 0;
}

Screen::Screen() {
    for (auto& row : cells_)
        for (auto& cell : row) cell = Cell{' ', attr_};
    changed();
}

void Screen::window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > kScreenWidth || bottom > kScreenHeight || left > right || top > bottom)
        return;
    win_left_ = left;
    win_top_ = top;
    win_right_ = right;
    win_bottom_ = bottom;
    cur_x_ = left;
    cur_y_ = top;
    changed();
}

void Screen::gotoxy(int x, int y) {
    // Window to screen coordinates: with the window's left edge at 10, x = 3 is column 12.
    const int sx = win_left_ + x - 1, sy = win_top_ + y - 1;
    if (x < 1 || y < 1 || sx > win_right_ || sy > win_bottom_) return;
    cur_x_ = sx;
    cur_y_ = sy;
    changed();
}

void Screen::textcolor(int c) {
    // Keeps the background bits and replaces foreground and blink. With attr_ 0x17, c = 132 gives
    // 0x10 | 4 | 0x80 = 0x94, blinking red on blue. Cells already drawn keep their attribute, so
    // no new version is needed.
    attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (c & 0x0F) | (c >= 128 ? 0x80 : 0));
}

void Screen::textbackground(int c) { attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((c & 0x07) << 4)); }

void Screen::clrscr() {
    take_back(win_bottom_);
    for (int y = win_top_; y <= win_bottom_; ++y)
        for (int x = win_left_; x <= win_right_; ++x) cells_[y - 1][x - 1] = Cell{' ', attr_};
    cur_x_ = win_left_;
    cur_y_ = win_top_;
    changed();
}

void Screen::scroll_up() {
    take_back(win_bottom_);
    for (int y = win_top_; y < win_bottom_; ++y)
        for (int x = win_left_; x <= win_right_; ++x) cells_[y - 1][x - 1] = cells_[y][x - 1];
    for (int x = win_left_; x <= win_right_; ++x) cells_[win_bottom_ - 1][x - 1] = Cell{' ', attr_};
}

void Screen::line_feed() {
    if (cur_y_ < win_bottom_) ++cur_y_;
    else scroll_up();
}

void Screen::insline() {
    take_back(win_bottom_);
    for (int y = win_bottom_; y > cur_y_; --y)
        for (int x = win_left_; x <= win_right_; ++x) cells_[y - 1][x - 1] = cells_[y - 2][x - 1];
    for (int x = win_left_; x <= win_right_; ++x) cells_[cur_y_ - 1][x - 1] = Cell{' ', attr_};
    changed();
}

void Screen::putch(std::uint8_t ch) {
    changed();
    switch (ch) {
        case '\a': ++bells_; return;
        case '\b':
            if (cur_x_ > win_left_) --cur_x_;
            return;
        case '\n': line_feed(); return;
        case '\r': cur_x_ = win_left_; return;
        default: break;
    }
    take_back(cur_y_);
    cells_[cur_y_ - 1][cur_x_ - 1] = Cell{ch, attr_};
    if (++cur_x_ > win_right_) {
        cur_x_ = win_left_;
        line_feed();
    }
}

void Screen::write(std::string_view text) {
    for (char ch : text) putch(static_cast<std::uint8_t>(ch));
}

static bool on_screen(int l, int t, int r, int b) {
    return l >= 1 && t >= 1 && r <= kScreenWidth && b <= kScreenHeight && l <= r && t <= b;
}

int Screen::gettext(int left, int top, int right, int bottom, void* dest) const {
    if (!on_screen(left, top, right, bottom)) return 0;
    auto* out = static_cast<std::uint8_t*>(dest);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            *out++ = cells_[y - 1][x - 1].ch;
            *out++ = cells_[y - 1][x - 1].attr;
        }
    return 1;
}

int Screen::puttext(int left, int top, int right, int bottom, const void* src) {
    if (!on_screen(left, top, right, bottom)) return 0;
    take_back(bottom);
    const auto* in = static_cast<const std::uint8_t*>(src);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            cells_[y - 1][x - 1] = Cell{in[0], in[1]};
            in += 2;
        }
    changed();
    return 1;
}

void Screen::leave_to_terminal() {
    for (int y = cur_y_; y <= kScreenHeight; ++y)
        for (auto& cell : cells_[y - 1]) cell = Cell{' ', attr_};
    terminal_from_ = cur_y_;
    changed();
}

void Screen::setcursortype(int shape) {
    // Setting the shape already in force keeps the version, so it causes no new drawing.
    if (shape >= NOCURSOR && shape <= NORMALCURSOR && shape != shape_) {
        shape_ = shape;
        changed();
    }
}

}  // namespace lanzor
