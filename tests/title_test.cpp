// The title screen: its drawing, the rolling logo on the fake clock, and the
// key that ends it, which main must discard whole.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "launcher/main_sequence.h"
#include "screens/title/title.h"
#include "support/fixtures.h"
#include "support/keys.h"
#include "support/scoped_env.h"

namespace lanzor::test {
namespace {

const char* const kLogoText[3] = {
    "╥   ╓─╖ ╥╖╥ ──╖ ╓─╖ ╓─┐",
    "║   ╟─╢ ║╙╢ ╓─╜ ║ ║ ╟─┘",
    "╙── ╨ ╨ ╨ ╨ ╙── ╙─╜ ╨ ╨",
};
constexpr int kLogoLeft = 22;
constexpr int kLogoWidth = 23;

// The colours of n cells from (x,y) as one letter each: 8 dark grey,
// 7 light grey, F white.
std::string shade(int x, int y, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        const int c = fg(x + i, y);
        out += c == 8 ? '8' : c == 7 ? '7' : c == 15 ? 'F' : '?';
    }
    return out;
}

std::string logo_row(int row) { return std::string(21, ' ') + kLogoText[row] + std::string(36, ' '); }

using TitleScreen = Fresh;

TEST_F(TitleScreen, KeyAlreadyWaitingDrawsItOnceAndLeavesTheKeyUnread) {
    keys.type_at(0, "x");
    EXPECT_EQ(title(), 0);

    EXPECT_EQ(text_at(1, 50, 1), std::string(22, ' ') + "Lanzor    v1.2     By Hobart");
    // Rising shade; blanks take the next word's colour, the one after v1.2 stays white.
    EXPECT_EQ(shade(1, 1, 50),
              std::string(22, '8') + "87FFFF" + "8888" + "87FF" + "F8888" + "87" + "8" + "87FFFF");
    EXPECT_EQ(text_at(1, 54, 24), std::string(25, ' ') + "< Press Any Key To Continue >");
    // Falling shade; every blank and both brackets white.
    EXPECT_EQ(shade(1, 24, 54), std::string(25, 'F') + "FF" + "F788" + "8F" + "F78" + "F" + "F78" + "F" +
                                    "F7" + "F" + "F7888888" + "FF");
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(row_text(10 + row), logo_row(row)) << "logo row " << row;
        EXPECT_EQ(shade(kLogoLeft, 10 + row, kLogoWidth), std::string(kLogoWidth, "87F"[row]));
    }
    for (int y = 1; y <= 25; ++y) {
        if (y == 1 || (y >= 10 && y <= 12) || y == 24) continue;
        EXPECT_EQ(row_text(y), std::string(80, ' ')) << "row " << y;
    }
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(bg(x, y), 0) << x << "," << y;

    const Screen& s = console().screen;
    EXPECT_EQ(s.cursor_shape(), NOCURSOR);
    EXPECT_EQ(wherex(), 55);
    EXPECT_EQ(wherey(), 24);
    EXPECT_EQ(s.attr(), make_attr(15, 0));
    EXPECT_TRUE(keys.sleeps.empty());
    EXPECT_TRUE(keys.key_waits.empty());
    EXPECT_EQ(program.logo.y, 8);
    EXPECT_EQ(program.logo.x, 7);
    EXPECT_EQ(program.logo.z, 15);
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 'x');
}

TEST_F(TitleScreen, LogoIsBuiltFromTheDoubleUprightPiecesOnly) {
    const std::set<std::string> pieces = {"║", "─", "╓", "╖", "╙", "╜", "╟", "╢", "╥", "╨", "┐", "│", "┘"};
    keys.type_at(0, "x");
    title();
    for (int y = 10; y <= 12; ++y) {
        EXPECT_NE(text_at(kLogoLeft, kLogoLeft, y), " ") << "every row starts at column 22";
        for (int x = kLogoLeft; x < kLogoLeft + kLogoWidth; ++x) {
            const std::string g = text_at(x, x, y);
            if (g != " ") {
                EXPECT_TRUE(pieces.count(g)) << g << " at " << x << "," << y;
            }
        }
    }
    // Six letters of three columns with one blank column between them.
    for (int gap = kLogoLeft + 3; gap < kLogoLeft + kLogoWidth; gap += 4)
        for (int y = 10; y <= 12; ++y) EXPECT_EQ(text_at(gap, gap, y), " ") << gap << "," << y;
}

// Every 600 ms while nothing is typed; a key cuts the pass's wait short, so
// the title ends when the key comes, after that pass's redraw.
TEST_F(TitleScreen, ColoursRollDownOneRowPerPassUntilAKeyArrives) {
    struct Case {
        long arrives_ms;
        int passes;
        int top, middle, bottom;
    };
    const Case cases[] = {
        {1, 1, 15, 8, 7},  // during the first wait: that pass still redraws
        {600, 1, 15, 8, 7},  {601, 2, 7, 15, 8},  {1201, 3, 8, 7, 15},  // a full cycle
        {1801, 4, 15, 8, 7}, {4000, 7, 15, 8, 7},
    };
    Headless still;
    attach(still);
    still.type_at(0, "x");
    title();
    const Screen drawn = console().screen;

    for (const auto& c : cases) {
        Headless h;
        attach(h);
        program.logo = LogoColours{};
        h.type_at(c.arrives_ms, "x");
        title();
        const std::string at = "key at " + std::to_string(c.arrives_ms);

        EXPECT_EQ(h.key_waits, std::vector<int>(static_cast<size_t>(c.passes), 600)) << at;
        EXPECT_TRUE(h.sleeps.empty()) << at;
        EXPECT_EQ(h.now(), c.arrives_ms) << at << ": the title waited on after the key";
        EXPECT_EQ(program.logo.y, c.top) << at;
        EXPECT_EQ(program.logo.x, c.middle) << at;
        EXPECT_EQ(program.logo.z, c.bottom) << at;
        const int colour[3] = {c.top, c.middle, c.bottom};
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                const bool logo = y >= 10 && y <= 12 && x >= kLogoLeft && x < kLogoLeft + kLogoWidth;
                if (!logo) {
                    ASSERT_EQ(cell(x, y), drawn.at(x, y))
                        << at << ": only the logo is redrawn, " << x << "," << y;
                } else {
                    ASSERT_EQ(cell(x, y).ch, drawn.at(x, y).ch) << at << " " << x << "," << y;
                    ASSERT_EQ(cell(x, y).attr, make_attr(colour[y - 10], 0)) << at << " " << x << "," << y;
                }
            }
        const Screen& s = console().screen;
        EXPECT_EQ(s.cursor_shape(), NOCURSOR) << at;
        EXPECT_EQ(wherex(), 1) << at;
        EXPECT_EQ(wherey(), 13) << at;
        EXPECT_EQ(s.attr(), make_attr(c.bottom, 0)) << at;
        EXPECT_EQ(getch(), 'x') << at;
    }
}

// The title ends when the bytes become a key: a lone Esc once its timeout
// (100 ms here) has passed, a sequence at once.
TEST_F(TitleScreen, KeyThatEndsItLeavesAllItsCodesWaiting) {
    struct Case {
        const char* name;
        long arrives_ms;
        std::string key;
        std::vector<int> codes;
        long ends_ms;
    };
    const Case cases[] = {
        {"PgDn already waiting", 0, kPgDn, {0, 81}, 0},
        {"F10 during the second pass", 700, kF10, {0, 68}, 700},
        {"lone Esc", 0, kEsc, {27}, 100},
        {"lone Esc during the second pass", 700, kEsc, {27}, 800},
        {"Shift+Up", 0, kShiftUp, {0, 72}, 0},
        {"Shift+F1", 0, "\x1b[1;2P", {0, 84}, 0},
        {"Ctrl+Left", 700, "\x1b[1;5D", {0, 115}, 700},
        {"Ctrl+Home", 0, "\x1b[1;5H", {0, 119}, 0},
        {"Alt+x", 700, "\x1bx", {0, 45}, 700},
    };
    for (const auto& c : cases) {
        Headless h;
        attach(h);
        h.type_at(c.arrives_ms, c.key);
        title();
        EXPECT_EQ(h.now(), c.ends_ms) << c.name;
        EXPECT_TRUE(kbhit()) << c.name;
        for (int code : c.codes) EXPECT_EQ(getch(), code) << c.name;
        EXPECT_TRUE(h.script_done()) << c.name;
    }
}

// Every key the user presses ends the title, one that gives no DOS code too,
// and main's getch takes it without waiting; the terminal's answers to the
// program's questions are no key. The title's passes end at 600 and 1200 ms.
TEST_F(TitleScreen, EveryKeyEndsItButNotTheTerminalsAnswers) {
    struct Case {
        const char* name;
        std::string bytes;
        long ends_ms;
        int next;
    };
    const Case cases[] = {
        {"xterm's 8-bit Alt+x, U+00F8", "\xc3\xb8", 700, 'x'},
        {"the euro sign", "\xe2\x82\xac", 700, 'x'},
        {"F11", "\x1b[23~", 700, 'x'},
        {"urxvt's Alt+Down", "\x1b\x1b[B", 700, 'x'},
        {"Alt+Esc, once its delay has passed", "\x1b\x1b", 800, 'x'},
        {"a cursor position report", "\x1b[2;5R", 1300, 'q'},
        {"the cursor shape answer", "\x1bP1$r2 q\x1b\\", 1300, 'q'},
    };
    for (const auto& c : cases) {
        Headless h;
        attach(h);
        h.type_at(700, c.bytes).type_at(1300, "x").type_at(1400, "q");
        title();
        EXPECT_EQ(h.now(), c.ends_ms) << c.name;
        if (getch() == KEY_EXTENDED) getch();  // as main discards it
        EXPECT_EQ(h.now(), c.ends_ms) << c.name << ": main's getch waited";
        EXPECT_EQ(getch(), c.next) << c.name;
    }
}

// main discards both codes of an extended key; the scan code read as a menu
// key would quit (PgDn, 81 = "Q"; Alt+F10, 113 = "q") or open the shell
// (F10, 68 = "D"; Ctrl+F7, 100 = "d").
TEST_F(TitleScreen, ExtendedKeyEndingItIsNotTakenAsAMenuKey) {
    const ScopedEnv shell("SHELL", "/bin/true");
    for (const std::string& key : Keys{kPgDn, kF10, "\x1b[21;3~", "\x1b[18;5~"}) {
        Headless h;
        attach(h);
        h.type_at(0, key);
        type(h, {"q"});
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(h.script_done()) << "quit before the q was read";
        EXPECT_EQ(h.releases, 0) << "a shell was opened";
    }
}

}  // namespace
}  // namespace lanzor::test
