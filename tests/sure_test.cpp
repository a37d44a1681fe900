// The confirmation dialog over the main menu: its box cell for cell, the keys
// it waits for, and the menu it leaves behind after each answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/dos/platform.h"
#include "launcher/main_sequence.h"
#include "model/program.h"
#include "screens/menu/menu.h"
#include "support/fixtures.h"
#include "support/keys.h"
#include "support/watching.h"

namespace lanzor::test {
namespace {

using namespace std::string_literals;

std::vector<char> whole_screen() {
    std::vector<char> buf(kScreenBytes);
    gettext(1, 1, 80, 25, buf.data());
    return buf;
}

// What the user chose: the option grid and the fields' buffers, as bytes.
std::string choices() {
    const Program& p = program;
    return std::string(reinterpret_cast<const char*>(p.c), sizeof p.c)
        .append(p.turbo, sizeof p.turbo)
        .append(p.warp, sizeof p.warp)
        .append(p.saved, sizeof p.saved)
        .append(p.port, sizeof p.port)
        .append(p.dial, sizeof p.dial);
}

// The menu with the cursor on Hurt Me Plenty, its mark turned green, and a
// cursor shape the dialog is not to touch after "N".
class Dialog : public Fresh {
protected:
    Dialog() {
        dir.write("doom", "#!/bin/sh\necho \"doom $*\" > ran.txt\n", true);
        program.c[44][6] = 1;
        menu_choices = choices();
        draw_menu();
    }
    // Again after each attach, which starts the console afresh.
    void draw_menu() {
        menu();
        gotoxy(44, 6);
        textcolor(10);
        cprintf("\xFB");
        gotoxy(44, 6);
        _setcursortype(2);
        menu_screen = whole_screen();
    }
    // The dialog waits for a key the script does not hold.
    void open_and_wait() { EXPECT_THROW(sure(), ScriptDry); }

    void expect_menu_back() {
        EXPECT_EQ(whole_screen(), menu_screen);
        EXPECT_EQ(wherex(), 44);
        EXPECT_EQ(wherey(), 6);
        const Screen& s = console().screen;
        EXPECT_EQ(bg_of(s.attr()), 7);
        EXPECT_EQ(fg_of(s.attr()), 15);
        EXPECT_EQ(s.win_left(), 1);
        EXPECT_EQ(s.win_top(), 1);
        EXPECT_EQ(s.win_right(), 80);
        EXPECT_EQ(s.win_bottom(), 25);
        EXPECT_EQ(choices(), menu_choices);
    }

    ScratchDir dir;
    PlainCommandEnv env_;
    std::vector<char> menu_screen;
    std::string menu_choices;
};

TEST_F(Dialog, DrawsItsBoxCellForCellOverTheMenu) {
    const std::string top = times(46, "▀"s), line = times(41, "─"s), bottom = times(46, "▄"s);
    const struct {
        int row, x1, x2;
        std::string text;
        int colour;
    } kFrame[] = {
        {10, 14, 15, "█▀", 7},         {10, 16, 62, top + "█", 15},
        {11, 14, 14, "█", 8},          {11, 15, 61, "  ┌" + line + "┐  ", 13},
        {11, 62, 62, "█", 15},         {12, 14, 14, "█", 8},
        {12, 15, 17, "  │", 13},       {12, 18, 58, "   Play DooM With These Options? Y/N:    ", 3},
        {12, 59, 59, "│", 5},          {12, 60, 62, "  █", 15},
        {13, 14, 14, "█", 8},          {13, 15, 17, "  └", 13},
        {13, 18, 61, line + "┘  ", 5}, {13, 62, 62, "█", 15},
        {14, 14, 60, "█" + bottom, 8}, {14, 61, 62, "▄█", 7},
    };
    open_and_wait();

    int covered = 0;
    for (const auto& p : kFrame) {
        EXPECT_EQ(text_at(p.x1, p.x2, p.row), p.text) << "row " << p.row << " from " << p.x1;
        for (int x = p.x1; x <= p.x2; ++x, ++covered) {
            EXPECT_EQ(fg(x, p.row), p.colour) << x << "," << p.row;
            EXPECT_EQ(bg(x, p.row), 1) << x << "," << p.row;
        }
    }
    EXPECT_EQ(covered, 49 * 5) << "the table covers the whole box";

    // Around the box the menu stands as it was.
    const std::vector<char> now = whole_screen();
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            if (x >= 14 && x <= 62 && y >= 10 && y <= 14) continue;
            const size_t at = static_cast<size_t>(((y - 1) * 80 + (x - 1)) * 2);
            ASSERT_EQ(now[at], menu_screen[at]) << x << "," << y;
            ASSERT_EQ(now[at + 1], menu_screen[at + 1]) << x << "," << y;
        }
    EXPECT_EQ(wherex(), 57);
    EXPECT_EQ(wherey(), 12);
    EXPECT_EQ(fg_of(console().screen.attr()), 15);
    EXPECT_EQ(console().screen.cursor_shape(), 2);
}

TEST_F(Dialog, EveryOtherKeyLeavesTheQuestionStanding) {
    open_and_wait();
    const std::vector<char> dialog = whole_screen();
    attach(keys);
    draw_menu();
    // x, Space, Enter, Esc, Up, F10, PgDn (whose scan code 81 is "Q"), Ctrl-N.
    type(keys, {"x", " ", kEnter, kEsc, kUp, kF10, kPgDn, "\x0e"});
    open_and_wait();
    EXPECT_TRUE(keys.script_done());
    EXPECT_EQ(whole_screen(), dialog);
    EXPECT_EQ(wherex(), 57);
    EXPECT_EQ(wherey(), 12);
    EXPECT_EQ(keys.releases, 0);
}

TEST_F(Dialog, NoPutsTheMenuBackAsItWas) {
    for (const char* key : {"n", "N"}) {
        SCOPED_TRACE(key);
        type(keys, {"q", key});
        EXPECT_EQ(sure(), 0);
        EXPECT_TRUE(keys.script_done());
        expect_menu_back();
        EXPECT_EQ(console().screen.cursor_shape(), 2) << "unchanged";
        EXPECT_EQ(keys.releases, 0);
        EXPECT_FALSE(dir.exists("ran.txt"));
    }
}

// An extended key's scan code is read like a letter: as on DOS, Shift+F6
// (0, 89) is a "Y" and Alt+F7 (0, 110) an "n".
TEST_F(Dialog, AScanCodeAnswersLikeItsLetter) {
    type(keys, {kAltF7});
    EXPECT_EQ(sure(), 0);
    EXPECT_TRUE(keys.script_done());
    expect_menu_back();
    EXPECT_FALSE(dir.exists("ran.txt"));

    Headless inner;
    attach(inner);
    draw_menu();
    type(inner, {kShiftF6});
    EXPECT_EQ(sure(), 0);
    EXPECT_EQ(dir.read("ran.txt"), "doom @lanzor.bat\n");
    expect_menu_back();
    std::filesystem::remove("ran.txt");
    detach();
}

TEST_F(Dialog, YesLaunchesOnABlackScreenAndPutsTheMenuBack) {
    for (const char* key : {"y", "Y"}) {
        SCOPED_TRACE(key);
        Headless inner;
        Watching watching(inner);
        attach(watching);
        draw_menu();
        type(inner, {key});
        EXPECT_EQ(sure(), 0);

        EXPECT_EQ(dir.read("ran.txt"), "doom @lanzor.bat\n");
        EXPECT_FALSE(dir.exists("lanzor.bat"));
        EXPECT_EQ(inner.releases, 1);
        EXPECT_EQ(inner.reclaims, 1);
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                ASSERT_EQ(watching.shown.at(x, y).ch, ' ') << x << "," << y;
                ASSERT_EQ(bg_of(watching.shown.at(x, y).attr), 0) << x << "," << y;
            }
        expect_menu_back();
        EXPECT_EQ(console().screen.cursor_shape(), 1) << "solid block after a launch";
        std::filesystem::remove("ran.txt");
        detach();
    }
}

}  // namespace
}  // namespace lanzor::test
