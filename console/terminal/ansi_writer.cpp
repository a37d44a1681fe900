#include "console/terminal/ansi_writer.h"

#include <algorithm>
#include <utility>

#include "console/screen/cp437.h"
#include "console/screen/screen.h"

namespace lanzor {

namespace {

// DOS numbers its colours blue-green-red, ANSI red-green-blue.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// More bells in one frame than this would only sound as one long noise.
constexpr long kMaxBells = 5;
// A frame changing more cells than this is tried as a whole repaint too,
// which starts from a clear.
constexpr int kManyChanges = 160;

void number(std::string& out, int n) { out += std::to_string(n); }

void param(std::string& params, int n) {
    if (!params.empty()) params += ';';
    number(params, n);
}

// The pen bits of a cell without colour.
constexpr int kEmphasis = 1, kBlink = 2;

// Blocks and line pieces are shapes, not text: emphasised in reverse video
// they would show their opposite.
bool is_text(std::uint8_t ch) { return ch > 0x20 && ch != 0xFF && (ch < 0xB0 || ch > 0xDF); }

// Without colour, what each colour told apart. A mark on its grey box is
// light green when selected, light red when cleared; the picker's
// highlighted name (and a chosen one, and a typed digit) is white where the
// other names are dark grey; a box on a coloured background, the launch
// question, stands over the black menu.
bool emphasised(Cell c) {
    const int fg = fg_of(c.attr), bg = bg_of(c.attr);
    if (bg == LIGHTGRAY) return fg == LIGHTGREEN;
    if (bg == BLACK) return fg == WHITE && is_text(c.ch);
    return true;
}

}  // namespace

AnsiWriter::AnsiWriter(AnsiStyle style) : style_(std::move(style)) {
    for (int ch = 0; ch < 256; ++ch) {
        std::string g;
        glyph(static_cast<std::uint8_t>(ch), g);
        blank_[ch] = g == " ";
    }
}

void AnsiWriter::invalidate(int cols, int rows) {
    cols_ = std::max(cols, kScreenWidth);
    rows_ = std::max(rows, kScreenHeight);
    cells_known_ = false;
    cx_ = cy_ = 0;
    attr_ = -1;
    shape_ = -1;
}

// n moves one way: the one-step form repeated, or CSI n and its final.
std::string AnsiWriter::steps(int n, const std::string& one, char final) const {
    std::string repeated;
    for (int k = 0; k < n; ++k) repeated += one;
    if (n == 1) return repeated;
    std::string counted = "\x1b[" + std::to_string(n) + final;
    return counted.size() < repeated.size() ? counted : repeated;
}

// The shortest way from one cell to another: CUP, or moves by rows and
// columns, from a carriage return or not. From an unknown place only CUP.
std::string AnsiWriter::path(int from_x, int from_y, int x, int y) const {
    std::string best = "\x1b[";
    if (x == 1) {
        if (y > 1) number(best, y);
    } else {
        number(best, y);
        best += ';';
        number(best, x);
    }
    best += 'H';
    if (from_x <= 0 || from_y <= 0) return best;
    const auto across = [&](int from) {
        if (x > from) return steps(x - from, style_.right, 'C');
        if (x < from) return steps(from - x, style_.left, 'D');
        return std::string();
    };
    std::string rows;
    if (y > from_y) rows = steps(y - from_y, style_.down, 'B');
    if (y < from_y) rows = steps(from_y - y, style_.up, 'A');
    std::string way = rows + across(from_x);
    if (way.size() < best.size()) best = way;
    if (x < from_x) {
        way = "\r" + rows + across(1);
        if (way.size() < best.size()) best = way;
    }
    return best;
}

void AnsiWriter::move_to(int x, int y, std::string& out) {
    if (cx_ == x && cy_ == y) return;
    out += path(cx_, cy_, x, y);
    cx_ = x;
    cy_ = y;
}

int AnsiWriter::pen(Cell c) const {
    if (!style_.mono) return c.attr;
    return 0x100 | (emphasised(c) ? kEmphasis : 0) | (blink_of(c.attr) ? kBlink : 0);
}

// What a blank shows of a cell: its background, or without colour whether
// it is emphasised.
int AnsiWriter::look(Cell c) const { return style_.mono ? pen(c) & kEmphasis : bg_of(c.attr); }

int AnsiWriter::pen_look() const {
    if (attr_ < 0) return -1;
    return style_.mono ? attr_ & kEmphasis : bg_of(static_cast<std::uint8_t>(attr_));
}

// A pen in which a blank shows as c's: the current one where it does, else
// with only the background changed.
void AnsiWriter::set_look(Cell c, std::string& out) {
    if (pen_look() == look(c)) return;
    if (style_.mono || attr_ < 0) set_pen(pen(c), out);
    else set_pen((attr_ & 0x8F) | (bg_of(c.attr) << 4), out);
}

void AnsiWriter::set_pen(int pen, std::string& out) {
    if (attr_ == pen) return;
    if (pen & 0x100) {
        set_mono(pen, out);
        return;
    }
    const auto attr = static_cast<std::uint8_t>(pen);
    const int fg = fg_of(attr), bg = bg_of(attr);
    const bool blink = blink_of(attr);
    const bool bright = fg >= 8;
    const int fg_code = 30 + kAnsi[fg & 7] + (bright && !style_.bold_for_bright ? 60 : 0);
    std::string params;
    if (attr_ < 0) {  // unknown: start from the terminal's reset state
        param(params, 0);
        param(params, fg_code);
        param(params, 40 + kAnsi[bg]);
        if (blink) param(params, 5);
        if (bright && style_.bold_for_bright) param(params, 1);
    } else {
        const auto old = static_cast<std::uint8_t>(attr_);
        const int old_fg = fg_of(old);
        if (style_.bold_for_bright) {
            if ((old_fg & 7) != (fg & 7)) param(params, fg_code);
            if ((old_fg >= 8) != bright) param(params, bright ? 1 : 22);
        } else if (old_fg != fg) {
            param(params, fg_code);
        }
        if (bg_of(old) != bg) param(params, 40 + kAnsi[bg]);
        if (blink_of(old) != blink) param(params, blink ? 5 : 25);
    }
    out += "\x1b[";
    out += params;
    out += 'm';
    attr_ = attr;
}

// Always from the reset state: a VT100 knows no SGR that turns one
// attribute off.
void AnsiWriter::set_mono(int pen, std::string& out) {
    out += "\x1b[0";
    if ((pen & kEmphasis) && style_.emphasis) {
        out += ';';
        number(out, style_.emphasis);
    }
    if (pen & kBlink) out += ";5";
    out += 'm';
    attr_ = pen;
}

void AnsiWriter::glyph(std::uint8_t ch, std::string& out) const {
    if (style_.utf8) cp437::append_utf8(out, cp437::to_unicode(ch));
    else out += cp437::to_ascii(ch);
}

bool AnsiWriter::strict(const Screen& screen, int x, int y) const {
    if (style_.mono) return false;  // its cursor is an underline, and it has no text colour
    if (x == cur_x_ && y == cur_y_) return true;
    return x > 1 && x < kScreenWidth && !blank_[screen.at(x - 1, y).ch] && !blank_[screen.at(x + 1, y).ch];
}

bool AnsiWriter::shows(const Screen& screen, int x, int y) const {
    const Shown& s = shadow_[y - 1][x - 1];
    const Cell c = screen.at(x, y);
    if (s.kind == kUnknown || s.kind == kOwn) return false;
    if (s.kind == kDrawn && s.cell == c) return true;
    if (!blank_[c.ch] || !blank_[s.cell.ch] || strict(screen, x, y)) return false;
    return look(s.cell) == look(c);
}

// Whether other can be drawn in one run with x: the same glyph in the same
// pen, or for blanks the same look.
bool AnsiWriter::alike(const Screen& screen, int x, int other, int y) const {
    const Cell a = screen.at(x, y), b = screen.at(other, y);
    if (!blank_[a.ch] || strict(screen, x, y)) return a.ch == b.ch && pen(a) == pen(b);
    return blank_[b.ch] && look(a) == look(b) && !strict(screen, other, y);
}

// An erase shows the cell as it is: a blank in the background an erase
// fills with (the current one with bce; without colour, the default one,
// which is a plain blank's).
bool AnsiWriter::erasable(const Screen& screen, int x, int y) const {
    const Cell c = screen.at(x, y);
    if (!blank_[c.ch] || strict(screen, x, y)) return false;
    return style_.mono ? look(c) == 0 : style_.bce;
}

void AnsiWriter::erased(int from, int to, int y) {
    const Cell blank{' ', style_.mono ? make_attr(LIGHTGRAY, BLACK) : static_cast<std::uint8_t>(attr_)};
    for (int x = from; x <= to; ++x) shadow_[y - 1][x - 1] = {blank, kErased};
}

// What the terminal shows of c just drawn in the current pen: c itself,
// but for a blank's text colour, which is the pen's. Without colour a pen
// stands for many attributes, and c is one of them.
Cell AnsiWriter::drawn(Cell c) const {
    if (style_.mono || !blank_[c.ch]) return c;
    return {c.ch, static_cast<std::uint8_t>(attr_)};
}

// Draws n cells alike from x, as glyphs or, where shorter, as one glyph and
// a repeat. A UTF-8 glyph is repeated only where the terminal was seen to:
// tmux (3.3a) repeats nothing after one, and others that take xterm's name
// may do the same.
void AnsiWriter::fill(const Screen& screen, int x, int n, int y, std::string& out) {
    const Cell c = screen.at(x, y);
    move_to(x, y, out);
    if (blank_[c.ch] && !strict(screen, x, y)) set_look(c, out);
    else set_pen(pen(c), out);
    std::string g;
    glyph(c.ch, g);
    const std::string count = std::to_string(n - 1);
    const bool repeats = style_.rep && (g.size() == 1 || style_.rep_utf8);
    if (repeats && n > 1 && 3 + count.size() < static_cast<size_t>(n - 1) * g.size()) {
        out += g;
        out += "\x1b[";
        out += count;
        out += 'b';
    } else {
        for (int k = 0; k < n; ++k) out += g;
    }
    for (int k = 0; k < n; ++k) shadow_[y - 1][x - 1 + k] = {drawn(screen.at(x + k, y)), kDrawn};
    // At the terminal's last column the cursor waits to wrap; where it then
    // stands depends on the terminal, so it counts as unknown.
    const int after = x + n;
    cx_ = after <= cols_ ? after : 0;
}

// Cells passed over since the cursor's column show already: drawn again,
// in the current pen, where that is shorter than a move.
void AnsiWriter::redraw_gap(const Screen& screen, int x, int y, std::string& out) {
    if (cy_ != y || cx_ <= 0 || x <= cx_) return;
    std::string again;
    for (int gx = cx_; gx < x; ++gx) {
        const Shown& s = shadow_[y - 1][gx - 1];
        const Cell c = screen.at(gx, y);
        const bool same = s.kind == kDrawn && pen(s.cell) == attr_ && s.cell.ch == c.ch;
        const bool blank = blank_[c.ch] && !strict(screen, gx, y) && look(c) == pen_look();
        if (c.ch < 0x20 || c.ch >= 0x7F || !(same || blank)) return;
        again += static_cast<char>(c.ch);
    }
    if (again.size() >= path(cx_, cy_, x, y).size()) return;
    out += again;
    for (int gx = cx_; gx < x; ++gx) shadow_[y - 1][gx - 1] = {drawn(screen.at(gx, y)), kDrawn};
    cx_ = x;
}

// Brings cells from..to of row y to the model.
void AnsiWriter::draw_row(const Screen& screen, int y, int from, int to, std::string& out) {
    for (int x = from; x <= to;) {
        if (shows(screen, x, y)) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end <= to && alike(screen, x, end, y)) ++end;
        int last = end - 1;
        while (last > x && shows(screen, last, y)) --last;
        int next = last + 1;
        while (next <= to && shows(screen, next, y)) ++next;
        const int n = last - x + 1;
        if (erasable(screen, x, y)) {
            const Cell c = screen.at(x, y);
            // Erase to the end of the line only where that leaves the
            // terminal's columns past the screen black.
            const bool outside_ok = cols_ == kScreenWidth || style_.mono || bg_of(c.attr) == BLACK;
            if (next > to && to == kScreenWidth && end > kScreenWidth && outside_ok) {
                move_to(x, y, out);
                set_look(c, out);
                out += "\x1b[K";
                erased(x, kScreenWidth, y);
                return;
            }
            // An erase leaves the cursor where it was.
            if (style_.ech) {
                const std::string ech = "\x1b[" + std::to_string(n) + "X";
                size_t filled = static_cast<size_t>(n);
                if (style_.rep) filled = std::min(filled, 4 + std::to_string(n - 1).size());
                const size_t on = next > to ? 0 : path(x, y, next, y).size();
                const size_t after = next > to ? 0 : path(last + 1, y, next, y).size();
                if (ech.size() + on < filled + after) {
                    redraw_gap(screen, x, y, out);
                    move_to(x, y, out);
                    set_look(c, out);
                    out += ech;
                    erased(x, last, y);
                    x = next;
                    continue;
                }
            }
        }
        redraw_gap(screen, x, y, out);
        fill(screen, x, n, y, out);
        x = next;
    }
}

namespace {
// The rows the model draws: those above the ones it leaves to the terminal.
int model_rows(const Screen& screen) {
    return screen.terminal_from() ? screen.terminal_from() - 1 : kScreenHeight;
}
}  // namespace

// The cells that differ; in the rows left to the terminal, those not yet so.
int AnsiWriter::changes(const Screen& screen) const {
    int n = 0;
    for (int y = 1; y <= kScreenHeight; ++y)
        for (int x = 1; x <= kScreenWidth; ++x)
            n += y > model_rows(screen) ? shadow_[y - 1][x - 1].kind != kOwn : !shows(screen, x, y);
    return n;
}

// From a clear, which also erases whatever lies past the screen: the first
// row up to its first blank that an erase shows in black (on the default
// background without colour), an erase to the end of the terminal from
// there, and what then differs. Erase sequences only: what is sent never
// grows with the terminal's size. Without bce the erase shows the
// terminal's default background, which may not be black: every cell is then
// drawn, and only the area past the screen is left so.
void AnsiWriter::repaint(const Screen& screen, std::string& out) {
    for (auto& row : shadow_)
        for (Shown& s : row) s.kind = kUnknown;
    cells_known_ = true;
    if (screen.terminal_from() == 1) {
        leave_rows(screen, out);
        return;
    }
    const Cell black{' ', make_attr(LIGHTGRAY, BLACK)};
    int from = 1;
    for (int x = 1; x <= kScreenWidth; ++x)
        if (erasable(screen, x, 1) && look(screen.at(x, 1)) == look(black)) {
            from = x;
            break;
        }
    draw_row(screen, 1, 1, from - 1, out);
    move_to(from, 1, out);
    set_look(black, out);
    out += "\x1b[J";
    if (style_.mono || style_.bce) {
        erased(from, kScreenWidth, 1);
        for (int y = 2; y <= kScreenHeight; ++y) erased(1, kScreenWidth, y);
    }
    draw_row(screen, 1, from, kScreenWidth, out);
    for (int y = 2; y <= model_rows(screen); ++y) draw_row(screen, y, 1, kScreenWidth, out);
    leave_rows(screen, out);
}

void AnsiWriter::draw_rows(const Screen& screen, std::string& out) {
    for (int y = 1; y <= model_rows(screen); ++y) draw_row(screen, y, 1, kScreenWidth, out);
    leave_rows(screen, out);
}

// The rows left to the terminal: attributes reset, then erased, so that they
// show its own background, and so do the rows past the screen below them.
void AnsiWriter::leave_rows(const Screen& screen, std::string& out) {
    const int from = screen.terminal_from();
    if (from == 0) return;
    bool left = true;
    for (int y = from; y <= kScreenHeight && left; ++y)
        for (const Shown& s : shadow_[y - 1]) left = left && s.kind == kOwn;
    if (left) return;
    move_to(1, from, out);
    out += "\x1b[0m\x1b[J";
    attr_ = -1;
    for (int y = from; y <= kScreenHeight; ++y)
        for (Shown& s : shadow_[y - 1]) s = {screen.at(1, y), kOwn};
}

void AnsiWriter::cursor(const Screen& screen, std::string& out) {
    const int shape = screen.cursor_shape();
    if (shape == NOCURSOR) {
        if (shape_ != NOCURSOR) out += "\x1b[?25l";
        shape_ = NOCURSOR;
        return;
    }
    move_to(screen.cursor_col(), screen.cursor_row(), out);
    if (shape_ == shape) return;
    if (shape_ < 0 || shape_ == NOCURSOR) out += "\x1b[?25h";
    // The blinking shapes, as a text-mode cursor always was: a steady block
    // would hide the mark it stands on, so where the cursor never blinks it
    // is an underline. Without colour a mark is told by its reverse video,
    // which a block cursor would turn back: an underline then too.
    const bool block = shape == SOLIDCURSOR && !style_.mono && style_.cursor_blinks;
    if (style_.linux_console) out += block ? "\x1b[?6c" : "\x1b[?2c";
    else out += block ? "\x1b[1 q" : "\x1b[3 q";
    shape_ = shape;
}

void AnsiWriter::frame(const Screen& screen, std::string& out) {
    const bool shown = screen.cursor_shape() != NOCURSOR;
    cur_x_ = shown ? screen.cursor_col() : 0;
    cur_y_ = shown ? screen.cursor_row() : 0;
    if (!cells_known_) {
        repaint(screen, out);
        cursor(screen, out);
    } else if (changes(screen) > kManyChanges) {
        AnsiWriter whole = *this;
        std::string cleared, changed;
        whole.repaint(screen, cleared);
        whole.cursor(screen, cleared);
        draw_rows(screen, changed);
        cursor(screen, changed);
        if (cleared.size() < changed.size()) {
            *this = std::move(whole);
            out += cleared;
        } else {
            out += changed;
        }
    } else {
        draw_rows(screen, out);
        cursor(screen, out);
    }
    const long bells = screen.bells();
    if (bells > bells_) out.append(static_cast<size_t>(std::min(bells - bells_, kMaxBells)), '\a');
    bells_ = bells;
}

void AnsiWriter::notice(std::string_view text, int cols, int rows, std::string& out) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    const size_t width = static_cast<size_t>(std::max(cols - 1, 1));
    int row = 1;
    while (!text.empty() && row <= rows) {
        size_t n = std::min(width, text.size());
        // Break at the last blank that fits, unless one word fills the line.
        if (n < text.size() && text[n] != ' ') {
            const size_t blank = text.substr(0, n).rfind(' ');
            if (blank != std::string_view::npos && blank > 0) n = blank;
        }
        if (row > 1) out += "\x1b[" + std::to_string(row) + "H";
        out += text.substr(0, n);
        text.remove_prefix(n);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        ++row;
    }
    cells_known_ = false;
    cx_ = cy_ = 0;
    attr_ = -1;
}

std::string AnsiWriter::modes_off(bool alternate_screen) {
    std::string out = alternate_screen ? "\x1b[?1049l" : "";
    out +=
        "\x1b[r"         // scrolling region: the whole screen
        "\x1b[?6l"       // origin mode off: positions count from the screen's corner
        "\x1b[?7h"       // autowrap on, as the shadow's pending wrap assumes
        "\x1b[4l"        // insert mode off: a glyph replaces the cell, never shifts the row
        "\x1b[?5l"       // no reverse video
        "\x1b(B\x0f"     // G0 as ASCII and in use, not line drawing
        "\x1b[?1l\x1b>"  // cursor keys and keypad in their normal mode
        "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"  // no mouse reports
        "\x1b[?1004l"                                                         // no focus events
        "\x1b[?2004l";                                                        // no bracketed paste
    return out;
}

std::string AnsiWriter::restore() const {
    std::string out = "\x1b[0m\x1b[?25h";
    if (style_.linux_console) {
        out += "\x1b[?0c";
    } else {
        out += "\x1b[";
        number(out, std::max(user_cursor_, 0));
        out += " q";
    }
    return out;
}

void AnsiWriter::user_cursor(int style) {
    if (style >= 0 && style <= 6) user_cursor_ = style;
}

}  // namespace lanzor
