#include "ansi_writer.h"

#include <algorithm>

#include "cp437.h"
#include "screen.h"

namespace lanzor {

namespace {

// DOS numbers its colours blue-green-red, ANSI red-green-blue.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A gap this short is cheaper to draw again than to move over ("\x1b[3C").
constexpr int kRedrawGap = 3;
// More bells in one frame than this would only sound as one long noise.
constexpr long kMaxBells = 5;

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

AnsiWriter::AnsiWriter(AnsiStyle style) : style_(style) {}

void AnsiWriter::invalidate(int cols, int rows) {
    cols_ = std::max(cols, kScreenWidth);
    rows_ = std::max(rows, kScreenHeight);
    cells_known_ = false;
    cx_ = cy_ = 0;
    attr_ = -1;
    shape_ = -1;
}

void AnsiWriter::move_to(int x, int y, std::string& out) {
    if (cx_ == x && cy_ == y) return;
    out += "\x1b[";
    if (cy_ == y && cx_ > 0 && x > cx_) {
        if (x - cx_ > 1) number(out, x - cx_);
        out += 'C';
    } else if (x == 1) {
        if (y > 1) number(out, y);
        out += 'H';
    } else {
        number(out, y);
        out += ';';
        number(out, x);
        out += 'H';
    }
    cx_ = x;
    cy_ = y;
}

int AnsiWriter::pen(Cell c) const {
    if (!style_.mono) return c.attr;
    return 0x100 | (emphasised(c) ? kEmphasis : 0) | (blink_of(c.attr) ? kBlink : 0);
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

void AnsiWriter::put_cell(int x, int y, Cell c, std::string& out) {
    move_to(x, y, out);
    set_pen(pen(c), out);
    glyph(c.ch, out);
    shadow_[y - 1][x - 1] = c;
    // At the terminal's last column the cursor waits to wrap; where it then
    // stands depends on the terminal, so it counts as unknown.
    cx_ = x < cols_ ? x + 1 : 0;
}

// Erase sequences only: what is sent never grows with the terminal's size.
// A terminal without bce erases to its default background, which may not
// be black.
void AnsiWriter::blacken_outside(std::string& out) {
    const int black = pen({' ', make_attr(LIGHTGRAY, BLACK)});
    if (cols_ > kScreenWidth)
        for (int y = 1; y <= kScreenHeight; ++y) {
            move_to(kScreenWidth + 1, y, out);
            set_pen(black, out);
            out += "\x1b[K";
        }
    if (rows_ > kScreenHeight) {
        move_to(1, kScreenHeight + 1, out);
        set_pen(black, out);
        out += "\x1b[J";
    }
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
    // would hide the mark it stands on. Without colour a mark is told by its
    // reverse video, which a block cursor would turn back: an underline then.
    const bool block = shape == SOLIDCURSOR && !style_.mono;
    if (style_.linux_console) out += block ? "\x1b[?6c" : "\x1b[?2c";
    else out += block ? "\x1b[1 q" : "\x1b[3 q";
    shape_ = shape;
}

void AnsiWriter::frame(const Screen& screen, std::string& out) {
    if (!cells_known_) {
        for (int y = 1; y <= kScreenHeight; ++y)
            for (int x = 1; x <= kScreenWidth; ++x) put_cell(x, y, screen.at(x, y), out);
        blacken_outside(out);
        cells_known_ = true;
    } else {
        for (int y = 1; y <= kScreenHeight; ++y)
            for (int x = 1; x <= kScreenWidth; ++x) {
                const Cell c = screen.at(x, y);
                if (c == shadow_[y - 1][x - 1]) continue;
                // Cells skipped since the cursor's column are unchanged: for a
                // short run in the current colours, drawing them again is
                // shorter than a move.
                if (cy_ == y && cx_ > 0 && x > cx_ && x - cx_ <= kRedrawGap) {
                    bool cheap = true;
                    for (int gx = cx_; gx < x && cheap; ++gx) {
                        const Cell g = shadow_[y - 1][gx - 1];
                        cheap = pen(g) == attr_ && g.ch >= 0x20 && g.ch < 0x7F;
                    }
                    if (cheap)
                        for (int gx = cx_; gx < x; ++gx) put_cell(gx, y, shadow_[y - 1][gx - 1], out);
                }
                put_cell(x, y, c, out);
            }
    }
    cursor(screen, out);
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
        "\x1b[r"        // scrolling region: the whole screen
        "\x1b[?6l"      // origin mode off: positions count from the screen's corner
        "\x1b[?7h"      // autowrap on, as the shadow's pending wrap assumes
        "\x1b[4l"       // insert mode off: a glyph replaces the cell, never shifts the row
        "\x1b[?5l"      // no reverse video
        "\x1b(B\x0f"    // G0 as ASCII and in use, not line drawing
        "\x1b[?1l\x1b>"  // cursor keys and keypad in their normal mode
        "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l"  // no mouse reports
        "\x1b[?1004l"   // no focus events
        "\x1b[?2004l";  // no bracketed paste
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
