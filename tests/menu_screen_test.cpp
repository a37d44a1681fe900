// The main menu as drawn: every cell's glyph and colours against the picture.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "screens/menu/menu.h"
#include "support/fixtures.h"

namespace lanzor::test {
namespace {

// Characters, row 1 to 25 from column 1.
constexpr const char* kPicture = R"pic(
              (Level Selection)                    (Skill Level)
 ▄▄▄▄▄▄▄▄▄                             ▄▄▄▄▄▄▄▄▄
 █████████                             █████████
 ███[√]███  [Knee Deep In The Dead]    ███[√]███  [Please Don't Hurt Me]
 ███[√]███  [Shores Of Hell]           ███[√]███  [Hey Not Too Rough]
 ███[√]███  [Inferno]                  ███[√]███  [Hurt Me Plenty]
 █████████                             ███[√]███  [Ultra Violent]
 ▀▀▀▀▀▀▀▀▀                             ███[√]███  [Nightmare]
                                       █████████
                                       ▀▀▀▀▀▀▀▀▀
              (Special Options)
 ▄▄▄▄▄▄▄▄▄
 █████████                                         (Modem Play)
 ███[√]███  [Normal Monsters]          ▄▄▄▄▄▄▄▄▄
 ███[√]███  [No Monsters]              █████████
 ███[√]███  [Respawn Monsters]         ███[√]███  [Com Port] #[ ]
 ███[√]███  [Turbo] [   ]              ███[√]███  [Wait For Call]
 ███[√]███  [No Blit / No Draw]        ███[√]███  [Dial] [   -    ]
 ███[√]███  [Development Mode]         ███[√]███  [All Ready Connected]
 ███[√]███  [Warp] E[ ] - M[ ]         ███[√]███  [Cooperative]
 ███[√]███  [External Wad]             ███[√]███  [Deathmatch]
 ███[√]███  [Load Saved Game] #[ ]     ███[√]███  [Deathmatch v2.0]
 █████████                             █████████
 ▀▀▀▀▀▀▀▀▀                             ▀▀▀▀▀▀▀▀▀

)pic";

// Foreground of every visible cell as a hex digit; "." marks a blank, whose
// foreground does not show.
constexpr const char* kForeground = R"pic(
..............87FFFF.7FFFFFFFF8....................87FFFF.7FFFF8
.FFFFFFFF7.............................FFFFFFFF7
.F77777778.............................F77777778
.F778C8778..5DDDD.DDDD.DD.DDD.DDDD5....F778C8778..5DDDDDD.DDDDD.DDDD.DD5
.F778C8778..5DDDDDD.DD.DDDD5...........F778C8778..5DDD.DDD.DDD.DDDDD5
.F778C8778..5DDDDDDD5..................F778C8778..5DDDD.DD.DDDDDD5
.F77777778.............................F778C8778..5DDDDD.DDDDDDD5
.F88888888.............................F778C8778..5DDDDDDDDD5
.......................................F77777778
.......................................F88888888
..............87FFFFFF.7FFFFFF8
.FFFFFFFF7
.F77777778.........................................87FFFF.7FFF8
.F778C8778..5DDDDDD.DDDDDDDD5..........FFFFFFFF7
.F778C8778..5DD.DDDDDDDD5..............F77777778
.F778C8778..5DDDDDDD.DDDDDDDD5.........F778C8778..5DDD.DDDD5.D5.5
.F778C8778..5DDDDD5.5...5..............F778C8778..5DDDD.DDD.DDDD5
.F778C8778..5DD.DDDD.D.DD.DDDD5........F778C8778..5DDDD5.5...5....5
.F778C8778..5DDDDDDDDDDD.DDDD5.........F778C8778..5DDD.DDDDD.DDDDDDDDD5
.F778C8778..5DDDD5.D5.5.5.D5.5.........F778C8778..5DDDDDDDDDDD5
.F778C8778..5DDDDDDDD.DDD5.............F778C8778..5DDDDDDDDDD5
.F778C8778..5DDDD.DDDDD.DDDD5.D5.5.....F778C8778..5DDDDDDDDDD.DDDD5
.F77777778.............................F77777778
.F88888888.............................F88888888

)pic";

// Yields exactly kScreenHeight rows, so indexing with y - 1 holds for each screen row. Missing
// rows become empty strings and extra ones are cut. The first character is dropped unchecked, so a
// literal must open with a line break.
std::vector<std::string> lines_of(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text + 1);  // past the opening line break
    for (std::string line; std::getline(in, line);) out.push_back(line);
    out.resize(kScreenHeight);
    return out;
}

// UTF-8 row text split into one string per cell.
std::vector<std::string> glyphs_of(const std::string& row) {
    std::vector<std::string> out;
    for (size_t i = 0; i < row.size();) {
        // Counts the bytes of one glyph: a lead byte plus the continuation bytes (10xxxxxx) after
        // it. "█" is E2 96 88, and both 96 and 88 masked with C0 give 80, so n ends at 3 and the
        // three bytes fill one cell.
        size_t n = 1;
        while (i + n < row.size() && (static_cast<unsigned char>(row[i + n]) & 0xC0) == 0x80) ++n;
        out.push_back(row.substr(i, n));
        i += n;
    }
    // The picture's rows stop at their last visible glyph. Padding with blanks makes the empty
    // cells to the right part of the comparison too.
    out.resize(kScreenWidth, " ");
    return out;
}

using MenuScreen = Fresh;

// Walks the whole screen after menu() and compares each cell's glyph, foreground, background and
// blink flag.
TEST_F(MenuScreen, DrawsThePictureWithItsColours) {
    // Leftovers of an earlier screen must not survive.
    gotoxy(1, 25);
    // Row 25 of the picture is empty, so any letter left standing here fails the glyph check.
    cprintf("leftover");
    textcolor(WHITE);
    menu();

    const auto picture = lines_of(kPicture);
    const auto colours = lines_of(kForeground);
    for (int y = 1; y <= kScreenHeight; ++y) {
        const auto want = glyphs_of(picture[y - 1]);
        std::string fgs = colours[y - 1];
        // Pads with the "do not check" mark, so cells past the end of a colour row are compared by
        // glyph and background alone.
        fgs.resize(kScreenWidth, '.');
        for (int x = 1; x <= kScreenWidth; ++x) {
            const std::string& ch = want[x - 1];
            SCOPED_TRACE(testing::Message() << "cell (" << x << "," << y << ") " << ch);
            EXPECT_EQ(text_at(x, x, y), ch);
            if (fgs[x - 1] != '.') {
                // One hex digit per cell: D reads as 13, F as 15.
                EXPECT_EQ(fg(x, y), std::stoi(std::string(1, fgs[x - 1]), nullptr, 16));
            }
            // Only the check boxes stand on light grey.
            const bool box =
                (ch == "[" || ch == "]" || ch == "√") && ((x >= 5 && x <= 7) || (x >= 43 && x <= 45));
            // The column ranges matter because labels have brackets as well: "[" in column 5 opens
            // a check box on grey, while the "[" of a label in column 13 must stay on black.
            EXPECT_EQ(bg(x, y), box ? LIGHTGRAY : BLACK);
            EXPECT_FALSE(blink_of(cell(x, y).attr));
        }
    }
    // The loop compares glyphs as UTF-8 text. This pins the stored byte: 251 is the check mark in
    // code page 437.
    EXPECT_EQ(cell(6, 4).ch, 251);
}

// Checks the state menu() hands on rather than the picture. Column 6, row 4 is the mark inside the
// first check box.
TEST_F(MenuScreen, LeavesTheConsoleAsTheKeyLoopExpects) {
    menu();
    EXPECT_EQ(wherex(), 6);
    EXPECT_EQ(wherey(), 4);
    // Light green on the grey of the boxes: a character written next takes these colours and
    // leaves the box's background intact.
    EXPECT_EQ(console().screen.attr(), make_attr(LIGHTGREEN, LIGHTGRAY));
    EXPECT_EQ(console().screen.cursor_shape(), SOLIDCURSOR);
    const Screen& s = console().screen;
    // Cursor positions count from the window's corner, so the 6 and 4 above are screen coordinates
    // only while the window is the full screen.
    EXPECT_EQ((std::vector<int>{s.win_left(), s.win_top(), s.win_right(), s.win_bottom()}),
              (std::vector<int>{1, 1, 80, 25}));
}

}  // namespace
}  // namespace lanzor::test
