// The arrow keys on the main menu, through the key loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/main_sequence.h"
#include "model/program.h"
#include "screens/menu/menu.h"
#include "support/fixtures.h"
#include "support/keys.h"

namespace lanzor::test {
namespace {

// A screen cell as gotoxy() takes it: column first, then row, both counted from 1.
struct Cell2 {
    int x, y;
};

// The menu is drawn once for each test; every press() then puts the cursor where it wants it, so
// the order of the cases does not matter.
class Navigate : public Fresh {
protected:
    Navigate() { menu(); }

    // Runs the key loop over one key from (x,y) and reads the cursor back;
    // the screen must not change.
    Cell2 press(Cell2 from, const std::string& key) {
        gotoxy(from.x, from.y);
        gettext(1, 1, 80, 25, before_);
        type(keys, {key});
        // The script holds one key, so the loop deals with it, asks for the next and leaves by
        // ScriptDry. Without that throw control() would not come back to the test.
        EXPECT_THROW(control(), ScriptDry);
        char after[kScreenBytes];
        gettext(1, 1, 80, 25, after);
        // Comparing all the bytes gettext() gives catches a changed colour as well as a changed
        // character. substr(1) drops the key's first byte, the escape in the sequences spelled out
        // here, from the message.
        EXPECT_EQ(std::memcmp(before_, after, sizeof after), 0) << "screen redrawn by " << key.substr(1);
        EXPECT_EQ(console().screen.cursor_shape(), SOLIDCURSOR);
        return {wherex(), wherey()};
    }

    char before_[kScreenBytes];
};

// Up and Down stay in the column and wrap: from (6,4) Up goes to (6,22). Left and Right follow
// reading order, row by row: Right from (6,4) gives (44,4), and Right again (6,5). Where a row has
// one option they go on to the next row, so Right from (6,14) gives (6,15).
TEST_F(Navigate, EveryArrowFromEveryOptionCell) {
    // From, then Up, Down, Left, Right.
    const Cell2 moves[24][5] = {
        {{6, 4}, {6, 22}, {6, 5}, {44, 22}, {44, 4}},     {{6, 5}, {6, 4}, {6, 6}, {44, 4}, {44, 5}},
        {{6, 6}, {6, 5}, {6, 14}, {44, 5}, {44, 6}},      {{6, 14}, {6, 6}, {6, 15}, {44, 8}, {6, 15}},
        {{6, 15}, {6, 14}, {6, 16}, {6, 14}, {6, 16}},    {{6, 16}, {6, 15}, {6, 17}, {6, 15}, {44, 16}},
        {{6, 17}, {6, 16}, {6, 18}, {44, 16}, {44, 17}},  {{6, 18}, {6, 17}, {6, 19}, {44, 17}, {44, 18}},
        {{6, 19}, {6, 18}, {6, 20}, {44, 18}, {44, 19}},  {{6, 20}, {6, 19}, {6, 21}, {44, 19}, {44, 20}},
        {{6, 21}, {6, 20}, {6, 22}, {44, 20}, {44, 21}},  {{6, 22}, {6, 21}, {6, 4}, {44, 21}, {44, 22}},
        {{44, 4}, {44, 22}, {44, 5}, {6, 4}, {6, 5}},     {{44, 5}, {44, 4}, {44, 6}, {6, 5}, {6, 6}},
        {{44, 6}, {44, 5}, {44, 7}, {6, 6}, {44, 7}},     {{44, 7}, {44, 6}, {44, 8}, {44, 6}, {44, 8}},
        {{44, 8}, {44, 7}, {44, 16}, {44, 7}, {6, 14}},   {{44, 16}, {44, 8}, {44, 17}, {6, 16}, {6, 17}},
        {{44, 17}, {44, 16}, {44, 18}, {6, 17}, {6, 18}}, {{44, 18}, {44, 17}, {44, 19}, {6, 18}, {6, 19}},
        {{44, 19}, {44, 18}, {44, 20}, {6, 19}, {6, 20}}, {{44, 20}, {44, 19}, {44, 21}, {6, 20}, {6, 21}},
        {{44, 21}, {44, 20}, {44, 22}, {6, 21}, {6, 22}}, {{44, 22}, {44, 21}, {44, 4}, {6, 22}, {6, 4}},
    };
    const std::string arrows[4] = {kUp, kDown, kLeft, kRight};
    const char* const names[4] = {"Up", "Down", "Left", "Right"};
    for (const auto& row : moves)
        for (int k = 0; k < 4; ++k) {
            // row[0] is the starting cell, so the target for arrow k is row[k + 1].
            const Cell2 to = press(row[0], arrows[k]);
            EXPECT_EQ(to.x, row[k + 1].x) << names[k] << " from (" << row[0].x << "," << row[0].y << ")";
            EXPECT_EQ(to.y, row[k + 1].y) << names[k] << " from (" << row[0].x << "," << row[0].y << ")";
        }
    // After the 96 moves no option is selected: an arrow moves the cursor and leaves the grid
    // alone.
    for (const auto& column : program.c)
        for (auto element : column) ASSERT_EQ(element, 0);
}

// DOS gave Shift with a grey arrow as the arrow itself.
TEST_F(Navigate, ShiftArrowsMoveLikeTheArrows) {
    struct Case {
        const char* what;
        std::string key;
        Cell2 to;
    };
    const Case cases[] = {
        {"xterm's Shift+Up", kShiftUp, {6, 22}},
        {"urxvt's Shift+Down", "\x1b[b", {6, 5}},
        {"Shift+Left as SS3", "\x1bO2D", {44, 22}},
        {"xterm's Shift+Right", "\x1b[1;2C", {44, 4}},
    };
    // From (6,4) the four arrows lead to four different cells, so a key taken for the wrong arrow
    // fails.
    for (const auto& c : cases) {
        const Cell2 at = press({6, 4}, c.key);
        EXPECT_EQ(at.x, c.to.x) << c.what;
        EXPECT_EQ(at.y, c.to.y) << c.what;
    }
}

TEST_F(Navigate, KeysThatMoveNothing) {
    struct Case {
        const char* what;
        Cell2 from;
        std::string key;
    };
    const Case cases[] = {
        {"arrow off the option cells", {30, 10}, kDown},
        {"arrow beside an option cell", {7, 4}, kRight},
        {"F1, an extended key that is no arrow", {44, 8}, kF1},
        {"PgDn, whose scan code is 'Q'", {6, 4}, kPgDn},
        {"Ctrl+Left, an extended key of its own", {44, 8}, "\x1b[1;5D"},
        {"Ctrl+Up, no key on DOS", {44, 8}, "\x1b[1;5A"},
    };
    // The cell beside an option shows that the match is exact: (7,4) is one column from (6,4) and
    // still counts as no option. The last four cases start on option cells, where a key mistaken
    // for an arrow would move the cursor.
    for (const auto& c : cases) {
        const Cell2 at = press(c.from, c.key);
        EXPECT_EQ(at.x, c.from.x) << c.what;
        EXPECT_EQ(at.y, c.from.y) << c.what;
    }
}

}  // namespace
}  // namespace lanzor::test
