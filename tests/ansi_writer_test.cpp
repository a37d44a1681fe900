// The ANSI writer: the bytes that bring a terminal from what it shows to the
// screen model, checked byte for byte where the form matters and through a
// small terminal emulator where only the result does.
#include "console/terminal/ansi_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "console/screen/conio.h"
#include "console/screen/cp437.h"
#include "console/screen/screen.h"
#include "console/terminal/key_decoder.h"
#include "model/options.h"
#include "screens/menu/menu.h"
#include "screens/title/title.h"
#include "support/fixtures.h"
#include "support/pty.h"

namespace lanzor {
namespace {

// The part of a VT100/xterm the writer relies on: CUP, the relative moves
// (CUU, CUD, CUF, CUB, RI, BS, CR), SGR, EL, ED, DECTCEM, UTF-8 glyphs, and
// the pending wrap at the last column; and, where it has them, ECH, REP and
// erasing with the current background (bce). Without bce an erase shows
// the default background (-2), which is none of the model's colours, and so
// does SGR 0 (the terminal's own colours). An erased cell's text colour is
// unknown (-3).
struct Vt {
    static constexpr int kDefault = -2, kErasedFg = -3;
    struct Pen {
        int fg = 7, bg = 0;
        bool blink = false, bold = false, reverse = false;
    };
    struct Glyph {
        std::string text = "?";
        Pen pen{-1, -1};
    };  // "?": never drawn
    int cols, rows;
    std::vector<Glyph> grid;
    int x = 1, y = 1;
    bool wrap_pending = false, cursor_shown = true;
    int cursor_style = -1;                    // the last DECSCUSR
    bool mono = false;                        // a colour code is a fault
    bool bce = true, rep = true, ech = true;  // else the sequence is a fault
    bool rep_utf8 = false;                    // REP repeats a UTF-8 glyph too (xterm); tmux's does not
    Pen pen;
    std::string last;  // the glyph REP repeats

    Vt(int c, int r) : cols(c), rows(r), grid(static_cast<size_t>(c * r)) {}
    Glyph& at(int cx, int cy) { return grid[static_cast<size_t>((cy - 1) * cols + cx - 1)]; }

    void erase(int from_x, int from_y, int to_x, int to_y) {
        for (int cy = from_y; cy <= to_y; ++cy)
            for (int cx = cy == from_y ? from_x : 1; cx <= (cy == to_y ? to_x : cols); ++cx)
                at(cx, cy) = {" ", Pen{kErasedFg, bce ? pen.bg : kDefault}};
    }

    void sgr(const std::vector<int>& ps) {
        for (int p : ps) {
            if (p == 0) pen = Pen{kDefault, kDefault};  // the terminal's own colours
            else if (p == 1) pen.bold = true;
            else if (p == 22) pen.bold = false;
            else if (p == 5) pen.blink = true;
            else if (p == 25) pen.blink = false;
            else if (p == 7) pen.reverse = true;
            else if (p == 27) pen.reverse = false;
            else if (mono) ADD_FAILURE() << "colour SGR " << p << " without colour";
            else if (p >= 30 && p <= 37) pen.fg = p - 30;
            else if (p >= 90 && p <= 97) pen.fg = p - 90 + 8;
            else if (p >= 40 && p <= 47) pen.bg = p - 40;
            else ADD_FAILURE() << "unexpected SGR " << p;
        }
    }

    void csi(const std::string& params, char final) {
        std::vector<int> ps;
        bool priv = !params.empty() && params[0] == '?';
        std::string body = priv ? params.substr(1) : params;
        bool space = !body.empty() && body.back() == ' ';
        if (space) body.pop_back();
        size_t i = 0;
        while (i <= body.size() && !body.empty()) {
            const size_t j = body.find(';', i);
            ps.push_back(std::stoi("0" + body.substr(i, j - i)));
            if (j == std::string::npos) break;
            i = j + 1;
        }
        auto p = [&](size_t k, int dflt) { return k < ps.size() && ps[k] > 0 ? ps[k] : dflt; };
        if (priv && final == 'l' && ps == std::vector<int>{25}) {
            cursor_shown = false;
            return;
        }
        if (priv && final == 'h' && ps == std::vector<int>{25}) {
            cursor_shown = true;
            return;
        }
        if (priv && final == 'c') return;  // Linux console cursor shape
        if (space && final == 'q') {       // DECSCUSR
            cursor_style = ps.empty() ? 0 : ps[0];
            return;
        }
        wrap_pending = false;
        switch (final) {
            case 'H':
                y = std::min(p(0, 1), rows);
                x = std::min(p(1, 1), cols);
                break;
            case 'A': y = std::max(y - p(0, 1), 1); break;
            case 'B': y = std::min(y + p(0, 1), rows); break;
            case 'C': x = std::min(x + p(0, 1), cols); break;
            case 'D': x = std::max(x - p(0, 1), 1); break;
            case 'm': sgr(ps.empty() ? std::vector<int>{0} : ps); break;
            case 'K': erase(x, y, cols, y); break;
            case 'J':
                if (ps.empty() || ps[0] == 0) erase(x, y, cols, rows);
                else if (ps[0] == 2) erase(1, 1, cols, rows);
                else ADD_FAILURE() << "ED " << ps[0];
                break;
            case 'X':
                if (!ech) ADD_FAILURE() << "ECH on a terminal without it";
                erase(x, y, std::min(x + p(0, 1) - 1, cols), y);
                break;
            case 'b':
                if (!rep) ADD_FAILURE() << "REP on a terminal without it";
                if (last.empty()) ADD_FAILURE() << "REP with no glyph before it";
                if (last.size() > 1 && !rep_utf8)
                    ADD_FAILURE() << "REP after a UTF-8 glyph, which tmux does not repeat";
                for (int k = p(0, 1); k > 0 && !last.empty(); --k) put(last);
                break;
            default: ADD_FAILURE() << "unexpected CSI " << params << final;
        }
    }

    void put(const std::string& g) {
        if (wrap_pending) {
            x = 1;
            wrap_pending = false;
            if (y == rows) ADD_FAILURE() << "the terminal would scroll";
            else ++y;
        }
        at(x, y) = {g, pen};
        last = g;
        if (x == cols) wrap_pending = true;
        else ++x;
    }

    void feed(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b == 0x1b && i + 1 < s.size() && s[i + 1] == 'M') {  // RI
                if (y == 1) ADD_FAILURE() << "the terminal would scroll back";
                else --y;
                wrap_pending = false;
                last.clear();
                i += 2;
            } else if (b == 0x1b) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[') << "only CSI sequences are expected";
                size_t j = i + 2;
                while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7e)) ++j;
                ASSERT_LT(j, s.size());
                if (s[j] != 'b') last.clear();  // REP follows its glyph at once
                csi(s.substr(i + 2, j - i - 2), s[j]);
                i = j + 1;
            } else if (b == '\a') {
                ++i;
            } else if (b == '\b' || b == '\r') {
                // Where the cursor goes from a pending wrap differs between terminals.
                if (wrap_pending) ADD_FAILURE() << "BS or CR at the last column";
                x = b == '\r' ? 1 : std::max(x - 1, 1);
                wrap_pending = false;
                last.clear();
                ++i;
            } else {
                ASSERT_GE(b, 0x20) << "control byte " << int(b);
                const size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
                put(s.substr(i, n));
                i += n;
            }
        }
    }
};

// What the terminal should show for a model cell.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Rows left to the terminal show blanks in its own colours.
void expect_shows(Vt& vt, const Screen& s, bool utf8 = true) {
    for (int y = 1; y <= kScreenHeight; ++y)
        for (int x = 1; x <= kScreenWidth; ++x) {
            const Cell c = s.at(x, y);
            const Vt::Glyph& g = vt.at(x, y);
            if (s.terminal_from() && y >= s.terminal_from()) {
                ASSERT_EQ(g.text, " ") << "cell " << x << "," << y;
                ASSERT_EQ(g.pen.bg, Vt::kDefault) << "the terminal's own bg " << x << "," << y;
                continue;
            }
            const std::string want = utf8 ? cp437::to_utf8(c.ch) : std::string(1, cp437::to_ascii(c.ch));
            ASSERT_EQ(g.text, want) << "cell " << x << "," << y;
            ASSERT_EQ(g.pen.bg, kAnsi[bg_of(c.attr)]) << "bg " << x << "," << y;
            // A blank's text colour is not seen, but under a visible cursor.
            const bool under_cursor =
                s.cursor_shape() != NOCURSOR && x == s.cursor_col() && y == s.cursor_row();
            if (want == " " && !under_cursor) continue;
            ASSERT_EQ(g.pen.fg, (fg_of(c.attr) & 8) + kAnsi[fg_of(c.attr) & 7]) << "fg " << x << "," << y;
            ASSERT_EQ(g.pen.blink, blink_of(c.attr)) << "blink " << x << "," << y;
        }
    ASSERT_EQ(vt.cursor_shown, s.cursor_shape() != NOCURSOR);
    if (vt.cursor_shown) {
        EXPECT_EQ(vt.x, s.cursor_col());
        EXPECT_EQ(vt.y, s.cursor_row());
    }
}

// A screen with some text in several colours, cursor at (11,5).
void sample(Screen& s) {
    s.textbackground(BLUE);
    s.clrscr();
    s.gotoxy(3, 2);
    s.textcolor(LIGHTRED);
    s.write("Hello");
    s.textcolor(YELLOW + 128);
    s.write(" \xc9\xcd\xbb \xfb");
    s.gotoxy(11, 5);
}

std::string first_frame(AnsiWriter& w, const Screen& s) {
    std::string out;
    w.frame(s, out);
    return out;
}

TEST(AnsiWriter, FirstFrameRepaintsEveryCellAndSecondSendsNothing) {
    Screen s;
    sample(s);
    AnsiWriter w;
    Vt vt(80, 25);
    vt.feed(first_frame(w, s));
    expect_shows(vt, s);
    std::string again;
    w.frame(s, again);
    EXPECT_EQ(again, "");
}

TEST(AnsiWriter, OneChangedCellIsOneMoveAndOneGlyph) {
    Screen s;
    AnsiWriter w;
    first_frame(w, s);
    s.gotoxy(10, 5);
    s.putch('X');  // the cursor ends just after it, where the terminal's is
    std::string out;
    w.frame(s, out);
    EXPECT_EQ(out, "\x1b[5;10HX");

    s.gotoxy(1, 7);
    s.textcolor(LIGHTGREEN);
    s.putch(0xfb);
    out.clear();
    w.frame(s, out);
    EXPECT_EQ(out, "\x1b[7H\x1b[92m\xe2\x88\x9a");
}

TEST(AnsiWriter, NearbyChangesOnARowShareOneMove) {
    Screen s;
    AnsiWriter w;
    first_frame(w, s);
    s.gotoxy(10, 3);
    s.write("a");
    s.gotoxy(13, 3);
    s.write("b");  // two unchanged blanks between: redrawn, not moved over
    s.gotoxy(30, 3);
    s.write("c");
    std::string out;
    w.frame(s, out);
    EXPECT_EQ(out, "\x1b[3;10Ha  b\x1b[16Cc");
}

TEST(AnsiWriter, ColoursInDosOrder) {
    struct Case {
        int fg, bg;
        bool blink;
        const char* sgr;
        const char* bold_sgr;
    };
    const Case cases[] = {
        {BLACK, BLACK, false, "0;30;40", "0;30;40"},
        {BLUE, RED, false, "0;34;41", "0;34;41"},
        {GREEN, GREEN, false, "0;32;42", "0;32;42"},
        {CYAN, BROWN, false, "0;36;43", "0;36;43"},
        {RED, BLUE, false, "0;31;44", "0;31;44"},
        {MAGENTA, MAGENTA, false, "0;35;45", "0;35;45"},
        {BROWN, CYAN, false, "0;33;46", "0;33;46"},
        {LIGHTGRAY, LIGHTGRAY, false, "0;37;47", "0;37;47"},
        {DARKGRAY, BLACK, false, "0;90;40", "0;30;40;1"},
        {LIGHTBLUE, BLACK, false, "0;94;40", "0;34;40;1"},
        {LIGHTGREEN, BLACK, false, "0;92;40", "0;32;40;1"},
        {LIGHTCYAN, BLACK, false, "0;96;40", "0;36;40;1"},
        {LIGHTRED, BLACK, false, "0;91;40", "0;31;40;1"},
        {LIGHTMAGENTA, BLACK, false, "0;95;40", "0;35;40;1"},
        {YELLOW, BLACK, false, "0;93;40", "0;33;40;1"},
        {WHITE, LIGHTGRAY, true, "0;97;47;5", "0;37;47;5;1"},
    };
    for (const Case& c : cases) {
        for (bool bold : {false, true}) {
            Screen s;
            s.textcolor(c.fg + (c.blink ? 128 : 0));
            s.textbackground(c.bg);
            s.putch('x');
            // The glyph before the first blank is drawn before the clear.
            AnsiWriter w(AnsiStyle{.utf8 = true, .bold_for_bright = bold, .bce = true});
            const std::string want = std::string("\x1b[H\x1b[") + (bold ? c.bold_sgr : c.sgr) + "mx";
            EXPECT_EQ(first_frame(w, s).substr(0, want.size()), want)
                << c.fg << "/" << c.bg << " bold " << bold;
        }
    }
}

TEST(AnsiWriter, ColourChangesSendOnlyWhatDiffers) {
    struct Case {
        int from, to;
        bool bold;
        const char* sgr;
    };
    const Case cases[] = {
        {make_attr(LIGHTGRAY, BLACK), make_attr(LIGHTRED, BLACK), false, "91"},
        {make_attr(LIGHTGRAY, BLACK), make_attr(LIGHTGRAY, BLUE), false, "44"},
        {make_attr(LIGHTGRAY, BLACK, true), make_attr(LIGHTGRAY, BLACK), false, "25"},
        {make_attr(RED, BLACK), make_attr(LIGHTRED, BLACK), true, "1"},
        {make_attr(LIGHTRED, BLACK), make_attr(RED, BLACK), true, "22"},
        {make_attr(LIGHTRED, BLACK), make_attr(LIGHTGREEN, CYAN, true), true, "32;46;5"},
    };
    for (const Case& c : cases) {
        Screen s;
        s.textcolor(fg_of(c.from) + (blink_of(c.from) ? 128 : 0));
        s.textbackground(bg_of(c.from));
        s.clrscr();
        AnsiWriter w(AnsiStyle{.utf8 = true, .bold_for_bright = c.bold});
        first_frame(w, s);
        s.textcolor(fg_of(c.to) + (blink_of(c.to) ? 128 : 0));
        s.textbackground(bg_of(c.to));
        s.putch('x');
        std::string out;
        w.frame(s, out);
        EXPECT_EQ(out, std::string("\x1b[") + c.sgr + "mx") << c.from << " -> " << c.to;
    }
}

TEST(AnsiWriter, CursorShapes) {
    // The blinking block and underline; without colour the block is an
    // underline too, over a mark told by its reverse video.
    struct Case {
        int shape;
        bool linux_console;
        bool mono;
        const char* tail;
        bool blinks = true;
    };
    const Case cases[] = {
        {NOCURSOR, false, false, "\x1b[?25l"},
        {SOLIDCURSOR, false, false, "\x1b[?25h\x1b[1 q"},
        {NORMALCURSOR, false, false, "\x1b[?25h\x1b[3 q"},
        {NOCURSOR, true, false, "\x1b[?25l"},
        {SOLIDCURSOR, true, false, "\x1b[?25h\x1b[?6c"},
        {NORMALCURSOR, true, false, "\x1b[?25h\x1b[?2c"},
        {NOCURSOR, false, true, "\x1b[?25l"},
        {SOLIDCURSOR, false, true, "\x1b[?25h\x1b[3 q"},
        {NORMALCURSOR, false, true, "\x1b[?25h\x1b[3 q"},
        // A cursor that never blinks (st): a block would hide the mark.
        {SOLIDCURSOR, false, false, "\x1b[?25h\x1b[3 q", false},
        {NORMALCURSOR, false, false, "\x1b[?25h\x1b[3 q", false},
    };
    for (const Case& c : cases) {
        Screen s;
        AnsiWriter w(AnsiStyle{.linux_console = c.linux_console, .mono = c.mono, .cursor_blinks = c.blinks});
        s.setcursortype(c.shape);
        const std::string out = first_frame(w, s);
        const std::string tail = c.tail;
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail)
            << c.shape << " linux " << c.linux_console << " mono " << c.mono;
        std::string again;
        w.frame(s, again);
        EXPECT_EQ(again, "") << "a shape already shown is not sent again";
    }
    // Hidden and shown again: only the change goes out.
    Screen s;
    AnsiWriter w;
    s.setcursortype(SOLIDCURSOR);
    first_frame(w, s);
    s.setcursortype(NOCURSOR);
    std::string out;
    w.frame(s, out);
    EXPECT_EQ(out, "\x1b[?25l");
    s.setcursortype(SOLIDCURSOR);
    out.clear();
    w.frame(s, out);
    EXPECT_EQ(out, "\x1b[?25h\x1b[1 q");
}

// The way out hands back the cursor the terminal said the user had, read
// from its answer by the key decoder; with no answer, the terminal's default.
TEST(AnsiWriter, RestoreGivesBackTheUsersCursor) {
    struct Case {
        const char* name;
        const char* answer;
        bool linux_console;
        const char* restore;
    };
    const Case cases[] = {
        {"no answer (tmux)", "\x1b[?1;2c", false, "\x1b[0m\x1b[?25h\x1b[0 q"},
        {"a steady underline", "\x1bP1$r4 q\x1b\\\x1b[?62;22c", false, "\x1b[0m\x1b[?25h\x1b[4 q"},
        {"a blinking bar, DEC's digit", "\x1bP0$r5 q\x1b\\", false, "\x1b[0m\x1b[?25h\x1b[5 q"},
        {"a shape past 6 is none", "\x1bP1$r9 q\x1b\\", false, "\x1b[0m\x1b[?25h\x1b[0 q"},
        {"the Linux console keeps its own", "\x1bP1$r4 q\x1b\\", true, "\x1b[0m\x1b[?25h\x1b[?0c"},
    };
    for (const Case& c : cases) {
        KeyDecoder d(100, true);
        AnsiWriter w(AnsiStyle{.linux_console = c.linux_console});
        d.feed(std::string(c.answer) + "x", 0);
        w.user_cursor(d.take_cursor_style());
        EXPECT_EQ(w.restore(), c.restore) << c.name;
        EXPECT_EQ(d.next_key(), 'x') << c.name;
        EXPECT_FALSE(d.has_key()) << c.name << ": the answer is no key";
    }
    // A later answer replaces an earlier one.
    AnsiWriter w;
    w.user_cursor(2);
    w.user_cursor(6);
    EXPECT_EQ(w.restore(), "\x1b[0m\x1b[?25h\x1b[6 q");
}

// The model's Vt erases with the current background, as a terminal with bce
// does; one without it shows its default background there instead.
// Without colour, each distinction the colours made is one attribute:
// reverse video, else bold, else nothing to be had. No colour code is sent.
TEST(AnsiWriter, WithoutColourTheDistinctionsAreAnAttribute) {
    struct Case {
        const char* name;
        std::uint8_t ch;
        int fg, bg;
        bool emphasised;
    };
    const Case cases[] = {
        {"selected mark", 0xFB, LIGHTGREEN, LIGHTGRAY, true},
        {"cleared mark", 0xFB, LIGHTRED, LIGHTGRAY, false},
        {"its box", '[', DARKGRAY, LIGHTGRAY, false},
        {"highlighted picker entry", 'D', WHITE, BLACK, true},
        {"other picker entry", 'D', DARKGRAY, BLACK, false},
        {"menu label", 'K', LIGHTMAGENTA, BLACK, false},
        {"lit panel edge: a shape, not text", 0xDB, WHITE, BLACK, false},
        {"white blank", ' ', WHITE, BLACK, false},
        {"the question in its box", 'P', CYAN, BLUE, true},
        {"its box's blank", ' ', WHITE, BLUE, true},
        {"its box's frame", 0xC4, MAGENTA, BLUE, true},
        {"its slab", 0xDF, WHITE, BLUE, true},
    };
    for (const int emphasis : {7, 1, 0}) {
        for (const Case& c : cases) {
            Screen s;
            s.gotoxy(5, 3);
            s.textcolor(c.fg);
            s.textbackground(c.bg);
            s.putch(c.ch);
            AnsiWriter w(AnsiStyle{.mono = true, .emphasis = emphasis});
            Vt vt(kScreenWidth, kScreenHeight);
            vt.mono = true;
            vt.feed(first_frame(w, s));
            const Vt::Pen pen = vt.at(5, 3).pen;
            EXPECT_EQ(pen.reverse, c.emphasised && emphasis == 7) << c.name << " emphasis " << emphasis;
            EXPECT_EQ(pen.bold, c.emphasised && emphasis == 1) << c.name << " emphasis " << emphasis;
            EXPECT_EQ(vt.at(6, 3).pen.reverse || vt.at(6, 3).pen.bold, false)
                << c.name << ": the blank after";
        }
    }
    // Blink stays; changes go out from the reset state, which a VT100 knows.
    Screen s;
    s.textcolor(LIGHTGREEN + 128);
    s.textbackground(LIGHTGRAY);
    s.putch('a');
    s.textcolor(LIGHTRED);
    s.putch('b');
    AnsiWriter w(AnsiStyle{.mono = true});
    const std::string out = first_frame(w, s);
    EXPECT_EQ(out.substr(0, 17), "\x1b[H\x1b[0;7;5ma\x1b[0mb");
}

// A mark under the cursor still shows its state: without colour the cursor
// is an underline, not a block that would turn the reverse video back.
TEST(AnsiWriter, WithoutColourTheCursorOnAMarkLeavesItsStateVisible) {
    for (const bool mono : {false, true}) {
        for (const bool selected : {false, true}) {
            Screen s;
            s.textbackground(LIGHTGRAY);
            s.textcolor(DARKGRAY);
            s.gotoxy(5, 4);
            s.write("[ ]");
            s.gotoxy(6, 4);
            s.textcolor(selected ? LIGHTGREEN : LIGHTRED);
            s.putch(0xFB);
            s.gotoxy(6, 4);
            s.setcursortype(SOLIDCURSOR);
            AnsiWriter w(AnsiStyle{.mono = mono});
            Vt vt(kScreenWidth, kScreenHeight);
            vt.mono = mono;
            vt.feed(first_frame(w, s));
            const std::string name =
                std::string(mono ? "mono " : "colour ") + (selected ? "selected" : "cleared");
            EXPECT_EQ(vt.x, 6) << name;
            EXPECT_EQ(vt.y, 4) << name;
            EXPECT_EQ(vt.cursor_style, mono ? 3 : 1) << name << ": underline without colour, else block";
            if (mono) {
                EXPECT_EQ(vt.at(6, 4).pen.reverse, selected) << name;
                EXPECT_FALSE(vt.at(5, 4).pen.reverse) << name << ": the box is plain";
            } else {
                EXPECT_EQ(vt.at(6, 4).pen.fg, selected ? 10 : 9) << name;
            }
        }
    }
}

// The real menu, one option selected by Space: its mark alone of the 24 is
// reverse, and no box or label is.
using AnsiWriterMenu = test::Fresh;

TEST_F(AnsiWriterMenu, WithoutColourTheMenuShowsWhichOptionIsSelected) {
    menu();
    gotoxy(44, 6);
    space();
    AnsiWriter w(AnsiStyle{.mono = true});
    Vt vt(kScreenWidth, kScreenHeight);
    vt.mono = true;
    vt.feed(first_frame(w, console().screen));
    for (const Option& o : kOptions) {
        const bool selected = o.x == 44 && o.y == 6;
        EXPECT_EQ(vt.at(o.x, o.y).pen.reverse, selected) << o.label;
        EXPECT_FALSE(vt.at(o.x - 1, o.y).pen.reverse) << o.label << " box";
        for (int x = o.x + 7; x < o.x + 7 + 10; ++x)
            EXPECT_FALSE(vt.at(x, o.y).pen.reverse) << o.label << " label at " << x;
    }
    EXPECT_EQ(vt.cursor_style, 3);
}

TEST(AnsiWriter, LargerTerminalShowsTheScreenTopLeftAndTheRestErased) {
    Screen s;
    sample(s);
    AnsiWriter w;
    w.invalidate(100, 30);
    Vt vt(100, 30);
    vt.pen.bg = 3;  // whatever the terminal had
    vt.feed(first_frame(w, s));
    expect_shows(vt, s);
    for (int y = 1; y <= 30; ++y)
        for (int x = y <= 25 ? 81 : 1; x <= 100; ++x) {
            ASSERT_EQ(vt.at(x, y).text, " ") << x << "," << y;
            ASSERT_EQ(vt.at(x, y).pen.bg, 0) << x << "," << y;
        }
}

// The quit screen on a terminal larger than the screen, through the real
// menu and quit: its three rows black across the screen, blanks too, and
// every cell below them in the terminal's own colours, for the prompt that
// follows. What goes out after the menu stays small.
TEST_F(AnsiWriterMenu, QuittingLeavesTheRowsBelowTheLogoInTheTerminalsColours) {
    for (const bool bce : {true, false}) {
        SCOPED_TRACE(bce ? "bce" : "no bce");
        attach(keys);
        AnsiWriter w(AnsiStyle{.bce = bce});
        w.invalidate(100, 30);
        Vt vt(100, 30);
        vt.bce = bce;
        vt.rep = vt.ech = false;
        menu();
        vt.feed(first_frame(w, console().screen));
        quit();
        std::string out;
        w.frame(console().screen, out);
        vt.feed(out);
        EXPECT_LT(out.size(), 300u);
        expect_shows(vt, console().screen);
        for (int y = 1; y <= 30; ++y)
            for (int x = 1; x <= 100; ++x) {
                if (y <= 3 && x <= 80) continue;
                ASSERT_EQ(vt.at(x, y).text, " ") << x << "," << y;
                if (y >= 4) {
                    ASSERT_EQ(vt.at(x, y).pen.bg, Vt::kDefault) << x << "," << y;
                }
            }
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(vt.at(x, 2).pen.bg, 0) << "the logo's row, cell " << x;
        EXPECT_EQ(vt.x, 1);
        EXPECT_EQ(vt.y, 4);
    }
}

// Rows left to the terminal are erased in its own colours, past the screen
// too; drawing into them takes them back, and they show the model again.
TEST(AnsiWriter, RowsLeftToTheTerminalAndTakenBack) {
    for (const bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "colour");
        Screen s;
        s.write("Type EXIT to return to Lanzor\r\n");
        s.leave_to_terminal();
        AnsiWriter w(AnsiStyle{.mono = mono});
        w.invalidate(90, 27);
        Vt vt(90, 27);
        vt.mono = mono;
        vt.feed(first_frame(w, s));
        for (int y = 2; y <= 27; ++y)
            for (int x = 1; x <= 90; ++x) ASSERT_EQ(vt.at(x, y).pen.bg, Vt::kDefault) << x << "," << y;
        std::string again;
        w.frame(s, again);
        EXPECT_EQ(again, "") << "rows already left cost nothing";
        if (mono) continue;
        s.gotoxy(1, 10);
        s.write("x");
        EXPECT_EQ(s.terminal_from(), 0);
        std::string out;
        w.frame(s, out);
        vt.feed(out);
        expect_shows(vt, s);
    }
}

// A program run from the shell may set any size (stty rows 65535 cols
// 65535): the repaint must cost what an 80x25 one does.
TEST(AnsiWriter, WhatIsSentDoesNotGrowWithTheTerminal) {
    Screen s;
    sample(s);
    AnsiWriter exact;
    const size_t base = first_frame(exact, s).size();
    for (int size : {1000, 65535}) {
        AnsiWriter w;
        w.invalidate(size, size);
        ASSERT_LE(first_frame(w, s).size(), base + 25 * 16 + 16) << size << "x" << size;
    }
}

TEST(AnsiWriter, InvalidateAndNoticeLeadToAFullRepaint) {
    Screen s;
    sample(s);
    AnsiWriter w;
    first_frame(w, s);

    // Whole on one line when it fits; else broken at blanks onto the next
    // rows, never into the last column, and as much as the rows hold.
    const struct {
        int cols, rows;
        const char* want;
    } kNotices[] = {
        {40, 25, "needs 80x25 here"},       {17, 25, "needs 80x25 here"},
        {16, 25, "needs 80x25\x1b[2Hhere"}, {7, 25, "needs\x1b[2H80x25\x1b[3Hhere"},
        {7, 2, "needs\x1b[2H80x25"},        {4, 25, "nee\x1b[2Hds\x1b[3H80x\x1b[4H25\x1b[5Hher\x1b[6He"},
    };
    for (const auto& k : kNotices) {
        SCOPED_TRACE(testing::Message() << k.cols << "x" << k.rows);
        std::string notice;
        w.notice("needs 80x25 here", k.cols, k.rows, notice);
        EXPECT_EQ(notice, std::string("\x1b[0m\x1b[H\x1b[2J") + k.want);
    }

    w.invalidate(80, 25);
    Vt vt(80, 25);
    vt.feed(first_frame(w, s));
    expect_shows(vt, s);
}

TEST(AnsiWriter, BellsAreSounded) {
    Screen s;
    AnsiWriter w;
    first_frame(w, s);
    s.write("\a\a");
    std::string out;
    w.frame(s, out);
    EXPECT_EQ(out, "\a\a");
    out.clear();
    w.frame(s, out);
    EXPECT_EQ(out, "");
}

TEST(AnsiWriter, AsciiStandInsOutsideUtf8) {
    Screen s;
    for (int ch = 0; ch < 256; ++ch)
        s.putch(static_cast<std::uint8_t>(ch == 7 || ch == 8 || ch == 10 || ch == 13 ? 'x' : ch));
    AnsiWriter w(AnsiStyle{.utf8 = false});
    const std::string out = first_frame(w, s);
    for (unsigned char b : out) ASSERT_LT(b, 0x80);
    Vt vt(80, 25);
    vt.feed(out);
    expect_shows(vt, s, false);
    const char* row = "\xc9\xcd\xbb\xba\xdb\xb0\xfb\x82\x00\xff";
    std::string shown;
    for (int i = 0; i < 10; ++i) shown += cp437::to_ascii(static_cast<std::uint8_t>(row[i]));
    EXPECT_EQ(shown, "+=+|#.ve  ");
}

// Random drawing, frame after frame: whatever the writer sends, the terminal
// ends up showing exactly the model, on terminals with and without bce, REP
// and ECH, and with tmux's reverse index for a step up. An exact-width
// terminal checks the pending wrap at the last column. Each form the
// terminal has is sent at some point (the forms are patterns).
TEST(AnsiWriter, TerminalAlwaysEndsUpShowingTheModel) {
    struct Term {
        const char* name;
        bool bce, rep, ech;
        const char* up;
        std::vector<std::string> forms;
        bool rep_utf8 = false;
    };
    const Term terms[] = {
        {"a VT100", false, false, false, "\x1b[A", {"\x1b\\[J", "\b", "\r", "\x1b\\[A", "\x1b\\[B"}},
        {"tmux", false, false, false, "\x1bM", {"\x1b\\[J", "\b", "\x1bM"}},
        {"bce", true, false, false, "\x1b[A", {"\x1b\\[J", "\x1b\\[K"}},
        {"the Linux console", true, false, true, "\x1b[A", {"\x1b\\[K", "\x1b\\[[0-9]+X"}},
        {"REP alone", false, true, false, "\x1b[A", {"\x1b\\[[0-9]+b"}},
        {"xterm", true, true, true, "\x1b[A", {"\x1b\\[K", "\x1b\\[[0-9]+X", "\x1b\\[[0-9]+b"}},
        {"xterm, seen to repeat UTF-8", true, true, true, "\x1b[A", {"\x1b\\[[0-9]+b"}, true},
    };
    for (const Term& t : terms) {
        for (auto [cols, rows] : {std::pair{80, 25}, std::pair{83, 27}}) {
            SCOPED_TRACE(testing::Message() << t.name << " at " << cols << "x" << rows);
            std::mt19937 rng(7);
            auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
            Screen s;
            AnsiWriter w(AnsiStyle{.bce = t.bce, .rep = t.rep, .ech = t.ech, .up = t.up});
            w.repeat_utf8(t.rep_utf8);
            w.invalidate(cols, rows);
            Vt vt(cols, rows);
            vt.bce = t.bce;
            vt.rep = t.rep;
            vt.rep_utf8 = t.rep_utf8;
            vt.ech = t.ech;
            std::string all;
            for (int step = 0; step < 400; ++step) {
                for (int n = pick(1, 6); n > 0; --n) {
                    switch (pick(0, 12)) {
                        case 0:
                            s.window(1, 1, 80, 25);
                            s.clrscr();
                            break;
                        case 1: s.window(pick(1, 40), pick(1, 12), pick(41, 80), pick(13, 25)); break;
                        case 2: s.insline(); break;
                        case 3: s.setcursortype(pick(0, 2)); break;
                        case 4: s.textbackground(pick(0, 7)); break;
                        case 5: s.gotoxy(pick(1, 80), pick(1, 25)); break;  // the cursor on a blank, often
                        case 12:  // the rows below left to the terminal, until drawn into again
                            s.gotoxy(pick(1, 80), pick(1, 25));
                            s.leave_to_terminal();
                            break;
                        case 6:  // runs of one glyph, and of blanks in any text colour
                            s.gotoxy(pick(1, 80), pick(1, 25));
                            s.textcolor(pick(0, 255));
                            for (int k = pick(1, 40), ch = pick(0, 1) ? ' ' : pick(0x20, 0xff); k > 0; --k) {
                                if (pick(0, 3) == 0) s.textcolor(pick(0, 255));
                                s.putch(static_cast<std::uint8_t>(ch));
                            }
                            break;
                        default:
                            s.gotoxy(pick(1, 80), pick(1, 25));
                            s.textcolor(pick(0, 255));
                            for (int k = pick(1, 90); k > 0; --k)
                                s.putch(static_cast<std::uint8_t>(pick(0x20, 0xff)));
                    }
                }
                std::string out;
                w.frame(s, out);
                vt.feed(out);
                all += out;
                ASSERT_NO_FATAL_FAILURE(expect_shows(vt, s)) << "step " << step;
                if (step % 50 == 49) w.invalidate();
            }
            for (const std::string& form : t.forms)
                EXPECT_TRUE(std::regex_search(all, std::regex(form))) << form;
            EXPECT_EQ(test::repeats_utf8(all), t.rep_utf8) << "REP after a UTF-8 glyph";
        }
    }
}

// Cursor moves take the shortest form: one row down is CUD, back over the
// glyph just drawn is a backspace; from the last column, where the cursor
// waits to wrap, only CUP is sure.
TEST(AnsiWriter, CursorMovesAreTheShortest) {
    struct Case {
        const char* name;
        int x0, y0;
        const char* text;
        int x, y;
        const char* want;
    };
    const Case cases[] = {
        {"one down", 6, 4, "", 6, 5, "\x1b[B"},
        {"one up", 6, 5, "", 6, 4, "\x1b[A"},
        {"eight down", 6, 6, "", 6, 14, "\x1b[8B"},
        {"back to the top", 6, 22, "", 6, 4, "\x1b[18A"},
        {"far off", 70, 22, "", 6, 4, "\x1b[4;6H"},
        {"one right", 6, 4, "", 7, 4, "\x1b[C"},
        {"a mark, then back over it", 6, 4, "\xfb", 6, 4, "\xe2\x88\x9a\b"},
        {"to the first column", 40, 9, "", 1, 9, "\r"},
        {"near the first column", 40, 9, "", 2, 9, "\r\x1b[C"},
        {"from the last column", 80, 3, "x", 80, 3, "x\x1b[3;80H"},
    };
    for (const Case& c : cases) {
        Screen s;
        s.setcursortype(SOLIDCURSOR);
        s.gotoxy(c.x0, c.y0);
        AnsiWriter w;
        first_frame(w, s);
        s.write(c.text);
        s.gotoxy(c.x, c.y);
        std::string out;
        w.frame(s, out);
        EXPECT_EQ(out, c.want) << c.name;
    }
}

// The text colour of a blank is seen only under a visible cursor (a block
// cursor takes it in many terminals) and in a lone blank between glyphs,
// where a cursor may come to stand: elsewhere it costs no colour change.
TEST(AnsiWriter, BlanksKeepTheirTextColourOnlyWhereACursorShowsIt) {
    Screen s;
    s.textcolor(LIGHTRED);
    s.write("ab");
    s.textcolor(YELLOW);
    s.write("  ");  // a yellow run, drawn in red
    s.textcolor(LIGHTRED);
    s.write("c");
    s.textcolor(YELLOW);
    s.write(" ");  // alone: yellow
    s.textcolor(LIGHTRED);
    s.write("d");
    s.gotoxy(30, 1);
    s.textcolor(GREEN);
    s.putch(' ');  // under the cursor: green
    s.gotoxy(30, 1);
    s.setcursortype(SOLIDCURSOR);
    AnsiWriter w;
    Vt vt(80, 25);
    const std::string out = first_frame(w, s);
    vt.feed(out);
    EXPECT_NE(out.find("\x1b[91mab  c\x1b[93m \x1b[91md"), std::string::npos) << out;
    EXPECT_EQ(vt.at(30, 1).pen.fg, 2);
    // The cursor moved onto a blank drawn in another colour: drawn again.
    s.gotoxy(3, 1);
    std::string again;
    w.frame(s, again);
    vt.feed(again);
    EXPECT_EQ(again, "\x1b[27D\x1b[93m \b");
    expect_shows(vt, s);
}

// A screen cleared but for a line (the quit screen over the menu): where
// erases fill with the background, the blank rows cost an erase each or one
// clear, not a space a cell; without bce they are spaces, as drawing is the
// only way to black there; with REP, a space and a repeat.
TEST(AnsiWriter, AClearedScreenCostsAnEraseNotASpaceACell) {
    struct Case {
        const char* name;
        bool bce, rep;
        size_t at_most;
    };
    // clang-format off
    const Case cases[] = {
        {"bce", true, false, 200}, {"REP", false, true, 400}, {"neither", false, false, 2200},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (int size : {80, 65535}) {
            Screen s;
            sample(s);
            s.textbackground(LIGHTGRAY);
            for (int y = 1; y <= 25; ++y) {
                s.gotoxy(1, y);
                s.write("0123456789 the menu was here, row after row");
            }
            AnsiWriter w(AnsiStyle{.bce = c.bce, .rep = c.rep});
            w.invalidate(size, 25);
            first_frame(w, s);
            s.textbackground(BLACK);
            s.textcolor(LIGHTGRAY);
            s.clrscr();
            s.write("C:\\DOOM>");
            std::string out;
            w.frame(s, out);
            EXPECT_LE(out.size(), c.at_most) << c.name << " " << size;
            Vt vt(80, 25);
            vt.bce = c.bce;
            vt.rep = c.rep;
            if (size == 80) {
                // What the terminal showed before, then the clear.
                AnsiWriter before(AnsiStyle{.bce = c.bce, .rep = c.rep});
                Screen old;
                sample(old);
                old.textbackground(LIGHTGRAY);
                for (int y = 1; y <= 25; ++y) {
                    old.gotoxy(1, y);
                    old.write("0123456789 the menu was here, row after row");
                }
                vt.feed(first_frame(before, old));
                std::string clear;
                before.frame(s, clear);
                EXPECT_EQ(clear, out) << c.name;
                vt.feed(clear);
                expect_shows(vt, s);
            }
        }
    }
}

}  // namespace
}  // namespace lanzor
