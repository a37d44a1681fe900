// The screen model: every console operation, with the DOS edge cases the
// screens rely on.
#include "console/screen/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace lanzor {
namespace {

// Takes screen coordinates, 1-based and with both ends included, whatever the window is. Glyph
// codes come back as raw bytes, so they compare directly with literals such as "\xFB".
std::string row(const Screen& s, int y, int x1 = 1, int x2 = kScreenWidth) {
    std::string out;
    for (int x = x1; x <= x2; ++x) out += static_cast<char>(s.at(x, y).ch);
    return out;
}

struct CursorCase {
    const char* name;
    const char* text;
    int x0, y0;  // where writing starts (window-relative)
    int want_x, want_y;
};

TEST(ScreenCprintf, ControlBytesMoveTheCursorByConsoleRules) {
    const CursorCase cases[] = {
        {"printable advances", "ab", 5, 3, 7, 3},
        {"backspace moves left", "ab\b", 5, 3, 6, 3},
        {"backspace stops at left edge", "\b\b", 1, 3, 1, 3},
        {"line feed keeps the column", "a\n", 5, 3, 6, 4},
        {"carriage return to left column", "abc\r", 5, 3, 1, 3},
        {"CR LF starts the next row", "x\r\n", 5, 3, 1, 4},
        {"bell does not move", "\a", 5, 3, 5, 3},
        {"last column wraps", "ab", 79, 3, 1, 4},
    };
    // The last case shows that the wrap does not wait for another glyph: a goes to column 79, b to
    // column 80, and the cursor is at once in column 1 of row 4.
    for (const auto& c : cases) {
        Screen s;
        s.gotoxy(c.x0, c.y0);
        s.write(c.text);
        EXPECT_EQ(s.wherex(), c.want_x) << c.name;
        EXPECT_EQ(s.wherey(), c.want_y) << c.name;
    }
}

TEST(ScreenCprintf, ControlBytesDrawNothingAndOthersDrawGlyphs) {
    Screen s;
    // The backspace steps back to column 1 without erasing, and B then overwrites A. The bell
    // takes no cell, while 0x01 and 0xFB are drawn as glyphs, so three cells are filled.
    s.write("A\a\bB\x01\xFB");
    EXPECT_EQ(row(s, 1, 1, 4), std::string("B\x01\xFB ")) << "BS went back over A";
    EXPECT_EQ(s.bells(), 1);
    // Drawing uses the current attribute.
    s.textcolor(12);
    // Three glyphs are on the row, so x lands in column 4.
    s.textbackground(7);
    s.putch('x');
    EXPECT_EQ(s.at(4, 1).attr, make_attr(12, 7));
}

TEST(ScreenCprintf, BottomRightCellScrollsTheWindowOnly) {
    Screen s;
    s.write("top");
    // Ten columns by three rows, with the cursor homed, so each string below fills exactly one
    // row. The third string's tenth glyph lands in the corner and scrolls at once, which pushes
    // out the row of 1s and leaves the cursor at the start of an empty third row.
    s.window(11, 11, 20, 13);
    s.textbackground(1);
    s.write("1111111111");
    s.write("2222222222");
    s.write("3333333333");  // last cell of the window: scrolls
    EXPECT_EQ(row(s, 11, 11, 20), "2222222222");
    EXPECT_EQ(row(s, 12, 11, 20), "3333333333");
    EXPECT_EQ(row(s, 13, 11, 20), "          ");
    EXPECT_EQ(s.at(11, 13).attr, make_attr(7, 1)) << "new row in the current attribute";
    EXPECT_EQ(s.wherex(), 1);
    EXPECT_EQ(s.wherey(), 3);
    EXPECT_EQ(row(s, 1, 1, 3), "top") << "outside the window untouched";
    EXPECT_EQ(s.at(10, 11).ch, ' ');
}

TEST(ScreenCprintf, LineFeedOnBottomRowScrolls) {
    Screen s;
    s.window(1, 1, 5, 2);
    // Fills row 1 of the five-column window and wraps to row 2, which is not yet a scroll.
    s.write("aaaaa");
    s.write("bb\n");  // from row 2, col 3 a line feed scrolls
    EXPECT_EQ(row(s, 1, 1, 5), "bb   ");
    EXPECT_EQ(s.wherex(), 3);
    EXPECT_EQ(s.wherey(), 2);
}

TEST(ScreenWindow, InvalidRectanglesAreIgnored) {
    // One rule broken at a time: left 0, top 0, right past 80, bottom past 25, left beyond right,
    // top beyond bottom. None may be clamped to fit; the old window and cursor stay.
    const int bad[][4] = {{0, 1, 10, 10}, {1, 0, 10, 10}, {1, 1, 81, 10},
                          {1, 1, 10, 26}, {10, 1, 9, 10}, {1, 10, 10, 9}};
    for (const auto& r : bad) {
        Screen s;
        s.window(3, 3, 16, 22);
        s.gotoxy(4, 5);
        s.window(r[0], r[1], r[2], r[3]);
        EXPECT_EQ(s.win_left(), 3);
        EXPECT_EQ(s.win_bottom(), 22);
        EXPECT_EQ(s.wherex(), 4) << "cursor kept";
    }
    Screen s;
    // Away from the corner first, so that the homing shows.
    s.gotoxy(9, 9);
    s.window(3, 3, 16, 22);
    EXPECT_EQ(s.wherex(), 1) << "a valid window homes the cursor";
    EXPECT_EQ(s.cursor_col(), 3);
    EXPECT_EQ(s.cursor_row(), 3);
}

TEST(ScreenGotoxy, OutsideTheWindowLeavesTheCursor) {
    // The window is 14 columns by 20 rows, so 15 and 21 are one too many. A bad coordinate rejects
    // the whole move: for 15, 1 the row must not become 1 either.
    const int bad[][2] = {{0, 1}, {1, 0}, {15, 1}, {1, 21}, {-3, 5}};
    for (const auto& p : bad) {
        Screen s;
        s.window(3, 3, 16, 22);
        s.gotoxy(2, 7);
        s.gotoxy(p[0], p[1]);
        EXPECT_EQ(s.wherex(), 2);
        EXPECT_EQ(s.wherey(), 7);
    }
    Screen s;
    s.window(3, 3, 16, 22);
    // The far corner is still inside: 3 + 14 - 1 is column 16 and 3 + 20 - 1 is row 22.
    s.gotoxy(14, 20);
    EXPECT_EQ(s.cursor_col(), 16);
    EXPECT_EQ(s.cursor_row(), 22);
}

TEST(ScreenColours, ForegroundBackgroundAndBlink) {
    struct Case {
        int fg, bg;
        // Foreground in the low four bits, background in the next three, blink in the top one. For
        // 132 on 1, the foreground gives 4, the blink 0x80 and the background 0x10, together 0x94.
        // For 19 on 15, 19 & 15 is 3 and 15 & 7 is 7, hence 0x73.
        std::uint8_t attr;
    };
    // clang-format off
    const Case cases[] = {
        {15, 7, 0x7F}, {12, 0, 0x0C}, {10, 8, 0x0A} /* background 8 is black */,
        {128 + 4, 1, 0x94} /* blink */, {16 + 3, 15, 0x73} /* c & 15, bg & 7 */,
    };
    // clang-format on
    for (const auto& c : cases) {
        Screen s;
        s.textbackground(c.bg);
        s.textcolor(c.fg);
        EXPECT_EQ(s.attr(), c.attr) << c.fg << "/" << c.bg;
        // Foreground, background and blink share one byte, so setting the background again must
        // leave the other bits alone, blink included.
        s.textbackground(c.bg);
        EXPECT_EQ(s.attr(), c.attr) << "background change keeps the foreground";
    }
}

TEST(ScreenClrscr, FillsTheWindowInTheCurrentAttributeAndHomes) {
    Screen s;
    s.write("keep");
    s.window(14, 10, 62, 14);
    s.textbackground(1);
    s.gotoxy(5, 5);
    s.clrscr();
    EXPECT_EQ(s.at(14, 10).attr, make_attr(7, 1));
    EXPECT_EQ(s.at(62, 14).attr, make_attr(7, 1));
    // The cells just outside two opposite corners keep the old attribute, which catches a fill
    // that is one column too wide.
    EXPECT_EQ(s.at(13, 10).attr, make_attr(7, 0));
    EXPECT_EQ(s.at(63, 14).attr, make_attr(7, 0));
    EXPECT_EQ(row(s, 1, 1, 4), "keep");
    EXPECT_EQ(s.wherex(), 1);
    EXPECT_EQ(s.wherey(), 1);
}

TEST(ScreenInsline, InsertsAtCursorRowInsideTheWindow) {
    Screen s;
    s.window(3, 3, 6, 6);
    // Fifteen letters for sixteen cells: a sixteenth would fill the corner and scroll the row of
    // a's away before the insertion is tested.
    s.write("aaaabbbbccccddd");
    s.gotoxy(2, 2);
    s.textbackground(2);
    // The cursor is in column 2, yet the whole window row is opened up; b and c move down a row,
    // and the d's fall off the bottom.
    s.insline();
    EXPECT_EQ(row(s, 3, 3, 6), "aaaa");
    EXPECT_EQ(row(s, 4, 3, 6), "    ");
    EXPECT_EQ(s.at(3, 4).attr, make_attr(7, 2));
    EXPECT_EQ(row(s, 5, 3, 6), "bbbb");
    EXPECT_EQ(row(s, 6, 3, 6), "cccc") << "last row lost";
    EXPECT_EQ(s.at(2, 4).ch, ' ') << "outside the window";
    EXPECT_EQ(s.wherex(), 2);
    EXPECT_EQ(s.wherey(), 2);
}

TEST(ScreenGettext, WholeScreenRoundTripsCellForCell) {
    Screen s;
    s.textcolor(13);
    s.write("Hello");
    s.gotoxy(80, 25);
    s.textbackground(3);
    s.putch('\xDB');  // scrolls the whole screen
    char buf[4096];
    // 80 by 25 cells of two bytes make 4000, so the filler from there on shows a copy that runs
    // too far.
    std::memset(buf, 0x55, sizeof buf);
    ASSERT_EQ(s.gettext(1, 1, 80, 25, buf), 1);
    EXPECT_EQ(static_cast<unsigned char>(buf[4000]), 0x55) << "4000 bytes exactly";
    // Each cell is its glyph byte followed by its attribute byte. Row 24, column 80 is cell 23 *
    // 80 + 79 = 1919, so its glyph is at byte 3838.
    EXPECT_EQ(static_cast<unsigned char>(buf[2 * (23 * 80 + 79)]), 0xDB) << "scrolled up to row 24";
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), ' ') << "Hello on row 1 scrolled out";

    Screen t;
    ASSERT_EQ(t.puttext(1, 1, 80, 25, buf), 1);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(t.at(x, y), s.at(x, y)) << x << "," << y;
    // A rectangle that leaves the screen is refused with 0, not cut to fit.
    EXPECT_EQ(t.gettext(0, 1, 80, 25, buf), 0);
    EXPECT_EQ(t.puttext(1, 1, 81, 25, buf), 0);
}

TEST(ScreenGettext, UsesScreenCoordinatesNotTheWindow) {
    Screen s;
    s.gotoxy(10, 5);
    s.write("XY");
    // Were the coordinates taken as relative to this window, 10, 5 would mean column 14, row 9,
    // which is blank.
    s.window(5, 5, 20, 20);
    char buf[4];
    ASSERT_EQ(s.gettext(10, 5, 11, 5, buf), 1);
    EXPECT_EQ(buf[0], 'X');
    EXPECT_EQ(buf[2], 'Y');
}

TEST(ScreenCursorShape, TakesTheThreeShapes) {
    Screen s;
    for (int shape : {NOCURSOR, SOLIDCURSOR, NORMALCURSOR}) {
        s.setcursortype(shape);
        EXPECT_EQ(s.cursor_shape(), shape);
    }
    // The loop ended on NORMALCURSOR, and an unknown number must not disturb it.
    s.setcursortype(7);
    EXPECT_EQ(s.cursor_shape(), NORMALCURSOR);
}

// What a backend shows of a screen.
struct Shown {
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight * 2);
    int col = 0, row = 0, shape = 0;
    long bells = 0;
    explicit Shown(const Screen& s)
        : col(s.cursor_col()), row(s.cursor_row()), shape(s.cursor_shape()), bells(s.bells()) {
        s.gettext(1, 1, kScreenWidth, kScreenHeight, cells.data());
    }
    // Compares the cells, the cursor's screen position and shape, and the bell count, so a bell
    // counts as shown though no cell changes. The current attribute is left out, which is why
    // textcolor alone is no change.
    bool operator==(const Shown&) const = default;
};

// A backend skips the cells of a version it has shown, so every operation
// that changes what is shown must give a new version, and one that changes
// nothing shown may keep it.
TEST(ScreenVersion, ChangesWithEveryChangeThatShows) {
    // Four cells of glyph and attribute. The gettext case writes into this block, so it has to
    // stay after the puttext case: run earlier, it would fill the block with the "Hell" already on
    // the screen, and puttext would then show no change.
    std::uint8_t block[8] = {'a', 0x1F, 'b', 0x1F, 'c', 0x1F, 'd', 0x1F};
    struct Case {
        const char* name;
        std::function<void(Screen&)> op;
        bool shows;
    };
    const Case cases[] = {
        {"a glyph", [](Screen& s) { s.write("z"); }, true},
        {"a bell", [](Screen& s) { s.write("\a"); }, true},
        {"a line feed", [](Screen& s) { s.write("\n"); }, true},
        {"a carriage return", [](Screen& s) { s.write("\r"); }, true},
        {"putch", [](Screen& s) { s.putch('q'); }, true},
        {"gotoxy inside", [](Screen& s) { s.gotoxy(2, 9); }, true},
        {"a window", [](Screen& s) { s.window(3, 3, 30, 10); }, true},
        {"clrscr", [](Screen& s) { s.clrscr(); }, true},
        {"insline", [](Screen& s) { s.insline(); }, true},
        {"puttext", [&](Screen& s) { s.puttext(1, 1, 4, 1, block); }, true},
        {"a new cursor shape", [](Screen& s) { s.setcursortype(NOCURSOR); }, true},
        {"gotoxy outside", [](Screen& s) { s.gotoxy(81, 1); }, false},
        {"an invalid window", [](Screen& s) { s.window(0, 1, 80, 25); }, false},
        {"puttext off the screen", [&](Screen& s) { s.puttext(80, 1, 81, 1, block); }, false},
        {"the same cursor shape", [](Screen& s) { s.setcursortype(NORMALCURSOR); }, false},
        {"an unknown cursor shape", [](Screen& s) { s.setcursortype(7); }, false},
        {"textcolor", [](Screen& s) { s.textcolor(14); }, false},
        {"textbackground", [](Screen& s) { s.textbackground(4); }, false},
        {"gettext", [&](Screen& s) { s.gettext(1, 1, 4, 1, block); }, false},
    };
    for (const auto& c : cases) {
        Screen s;
        // A start from which each showing case has something to alter: the cursor is off column 1
        // for the carriage return, and there is text at and below it for insline and clrscr to
        // move or wipe. The window case homes the cursor from row 2 to row 3.
        s.write("Hello\r\nworld");
        s.gotoxy(3, 2);
        const Shown before(s);
        const std::uint64_t version = s.version();
        c.op(s);
        if (c.shows) {
            // Tests the table before the version: a case marked as showing that changed nothing
            // would prove nothing.
            EXPECT_FALSE(Shown(s) == before) << c.name << ": the case shows nothing";
            EXPECT_NE(s.version(), version) << c.name;
        } else {
            EXPECT_TRUE(Shown(s) == before) << c.name << ": the case shows a change";
            // Stricter than a backend needs, since a needless new version would only cost a
            // redraw; it keeps these operations from causing one.
            EXPECT_EQ(s.version(), version) << c.name;
        }
    }
}

// The run's screen is replaced by a fresh one at every attach: the new one
// must not pass for what a backend showed before it.
TEST(ScreenVersion, OnlyACopyHasTheSameVersion) {
    Screen a;
    a.write("menu");
    const std::uint64_t shown = a.version();
    // A copy has the same contents, so it may share the version.
    const Screen copy = a;
    EXPECT_EQ(copy.version(), shown);
    // Assignment takes over the fresh screen's version rather than keeping or counting on from the
    // old one.
    a = Screen{};
    EXPECT_NE(a.version(), shown);
    EXPECT_NE(a.version(), 0u);
    // Two blank screens look alike and still differ in version, so the number cannot be worked out
    // from the contents.
    EXPECT_NE(Screen{}.version(), Screen{}.version());
}

}  // namespace
}  // namespace lanzor
