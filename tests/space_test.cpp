// The space key on the main menu: selecting and clearing, the exclusive
// groups, Development Mode, and the digit fields, all through the key loop.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/main_sequence.h"
#include "model/options.h"
#include "model/program.h"
#include "screens/menu/menu.h"
#include "support/fixtures.h"
#include "support/keys.h"

namespace lanzor::test {
namespace {

using namespace std::string_view_literals;

// One pair serves both as a screen cell and as an index into program.c, because an option's
// element sits at the coordinates of its mark: {6, 19} is column 6, row 19, and also
// program.c[6][19].
struct Pos {
    int x, y;
};
struct Text {
    // Both ends are inclusive, so the text holds one glyph per cell: {21, 25, 17, "[080]"} covers
    // five columns of row 17.
    int x1, x2, y;
    std::string text;
};  // field cells as shown
struct Buffer {
    Field field;
    // The whole array is compared, not a C string, so the literal needs the sv suffix and its
    // explicit zeros: "080\0"sv is four bytes, while "5551234"sv fills dial with no terminator.
    std::string_view bytes;
};

struct Case {
    const char* name;
    Pos start;
    Keys keys;
    std::vector<Pos> selected;  // every other element of c is 0
    Pos cursor;
    std::vector<Text> shown = {};
    std::vector<Buffer> buffers = {};
};

// The view points into the global program and spans the full array, so it shows the current bytes,
// including those past a NUL. A field not listed gives an empty view, which equals only empty
// expected bytes.
std::string_view buffer_of(Field f) {
    switch (f) {
        case Field::turbo: return {program.turbo, sizeof program.turbo};
        case Field::warp: return {program.warp, sizeof program.warp};
        case Field::saved: return {program.saved, sizeof program.saved};
        case Field::port: return {program.port, sizeof program.port};
        case Field::dial: return {program.dial, sizeof program.dial};
        default: return {};
    }
}

class Toggle : public Fresh {
protected:
    // The base constructor has by now reset program and attached the headless console, so menu()
    // draws on that console.
    Toggle() { menu(); }

    // Types the keys into the key loop from `start` until they run out, then
    // checks the grid, the marks, the field cells, the buffers and the cursor.
    void check(const Case& c) {
        SCOPED_TRACE(c.name);
        gotoxy(c.start.x, c.start.y);
        type(keys, c.keys);
        // The exception thrown when the keys run dry is what ends control(), even in the middle of
        // a field, so a case can check a half-typed entry. A normal return fails the expectation.
        EXPECT_THROW(control(), ScriptDry);

        // All 6400 elements are compared, not just those of the options, so a stray write between
        // them is caught too. A selected element must be exactly 1; another nonzero value fails.
        for (int x = 0; x < 80; ++x)
            for (int y = 0; y < 80; ++y) {
                bool want = false;
                for (Pos p : c.selected) want = want || (p.x == x && p.y == y);
                EXPECT_EQ(program.c[x][y], want ? 1 : 0) << "c[" << x << "][" << y << "]";
            }
        // The marks agree with the grid, and an unselected field is blank.
        for (const Option& o : kOptions) {
            // The glyph is there whether or not the option is selected; the colour alone tells the
            // two apart.
            EXPECT_EQ(text_at(o.x, o.x, o.y), "√") << o.label;
            EXPECT_EQ(fg(o.x, o.y), program.c[o.x][o.y] ? LIGHTGREEN : LIGHTRED) << o.label;
            EXPECT_EQ(bg(o.x, o.y), LIGHTGRAY) << o.label;
            const DigitField* f = digit_field(o.field);
            // A selected field may hold digits or half an entry, so its cells are left to c.shown.
            // An unselected one must look blank even when its buffer still holds digits. Options
            // with no digit field give a null f.
            if (!f || program.c[o.x][o.y]) continue;
            for (int k = 0; k < f->count; ++k) {
                EXPECT_EQ(text_at(f->pos[k].x, f->pos[k].x, f->pos[k].y), " ") << o.label;
                EXPECT_EQ(bg(f->pos[k].x, f->pos[k].y), BLACK) << o.label;
            }
        }
        for (const Text& t : c.shown) {
            EXPECT_EQ(text_at(t.x1, t.x2, t.y), t.text) << "row " << t.y;
            for (int x = t.x1; x <= t.x2; ++x) {
                const int ch = cell(x, t.y).ch;
                // The echo writes the digits alone: the field's frame keeps
                // the menu's magenta.
                const bool digit = ch >= '0' && ch <= '9', frame = ch == '[' || ch == ']' || ch == '-';
                // Labels, blanks and rejected letters inside the range are compared as text only,
                // with no colour check.
                if (!digit && !frame) continue;
                EXPECT_EQ(fg(x, t.y), digit ? WHITE : MAGENTA) << "(" << x << "," << t.y << ")";
                EXPECT_EQ(bg(x, t.y), BLACK) << "(" << x << "," << t.y << ")";
            }
        }
        for (const Buffer& b : c.buffers) EXPECT_EQ(buffer_of(b.field), b.bytes);
        EXPECT_EQ(wherex(), c.cursor.x);
        EXPECT_EQ(wherey(), c.cursor.y);
        // This holds for scripts that stop inside a field as well as for those that end back on a
        // mark.
        EXPECT_EQ(console().screen.cursor_shape(), SOLIDCURSOR);
    }
};

// In "clearing a group member selects nothing", the first space selects (44, 21), the up arrow
// moves to (44, 20), the second space selects that and drops row 21, and the third clears row 20,
// so the grid ends empty. Selecting No Blit or Warp switches on Development Mode at (6, 19), but
// from then on the two are independent: clearing either leaves the other as it is.
TEST_F(Toggle, OptionsGroupsAndDevelopmentMode) {
    // clang-format off
    const Case cases[] = {
        {"an option of no group and no field", {6, 19}, {" "}, {{6, 19}}, {6, 19}},
        {"space again clears it", {6, 19}, {" ", " "}, {}, {6, 19}},
        {"episode group", {6, 4}, {" ", kDown, " "}, {{6, 5}}, {6, 5}},
        {"skill group", {44, 4}, {" ", kDown, kDown, " "}, {{44, 6}}, {44, 6}},
        {"monster group", {6, 16}, {" ", kUp, kUp, " "}, {{6, 14}}, {6, 14}},
        {"play group", {44, 20}, {" ", kDown, " "}, {{44, 21}}, {44, 21}},
        {"groups do not touch each other", {6, 4}, {" ", kRight, " "}, {{6, 4}, {44, 4}}, {44, 4}},
        {"clearing a group member selects nothing", {44, 21}, {" ", kUp, " ", " "}, {}, {44, 20}},
        {"No Blit brings Development Mode", {6, 18}, {" "}, {{6, 18}, {6, 19}}, {6, 18}},
        {"Development Mode stays when No Blit is cleared", {6, 18}, {" ", " "}, {{6, 19}}, {6, 18}},
        {"Development Mode can be cleared under No Blit", {6, 18}, {" ", kDown, " "}, {{6, 18}}, {6, 19}},
        {"No Blit keeps an already selected Development Mode", {6, 19}, {" ", kUp, " "}, {{6, 18}, {6, 19}}, {6, 18}},
        // The entry has not begun when the script runs out: Development Mode
        // is already green and the cursor waits on the episode cell.
        {"Warp brings Development Mode before its digits", {6, 20}, {" "}, {{6, 19}, {6, 20}}, {22, 20}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The cases share one fixture, so without the reset the selections of one would leak into
        // the next. It comes before menu() so that the screen is drawn from the reset state. Keys
        // do not carry over, since each script is typed until it runs dry.
        program = Program{};
        menu();
        check(c);
    }
}

// The final cursor tells whether an entry is complete: a finished turbo returns to its mark at (6,
// 17), while two digits leave it waiting on column 24, the last of cells 22 to 24. In the warp
// case 0, 4 and 9 are refused, 3 becomes the episode, 0 is refused and 9 becomes the mission,
// giving "3 9\0" with a space between them. A refused code is still stored and echoed until the
// next one replaces it: the up arrow's second code leaves H in saved.
TEST_F(Toggle, FieldEntry) {
    // clang-format off
    const Case cases[] = {
        {"turbo takes three digits", {6, 17}, {" ", "0", "8", "0"}, {{6, 17}}, {6, 17},
         {{21, 25, 17, "[080]"}}, {{Field::turbo, "080\0"sv}}},
        {"turbo waits for its third digit", {6, 17}, {" ", "0", "8"}, {{6, 17}}, {24, 17},
         {{22, 24, 17, "08 "}}},
        {"clearing turbo blanks it and keeps the digits", {6, 17}, {" ", "1", "2", "3", " "}, {}, {6, 17},
         {}, {{Field::turbo, "123\0"sv}}},
        {"warp: episode 1-3, mission 1-9", {6, 20}, {" ", "0", "4", "9", "3", "0", "9"},
         {{6, 19}, {6, 20}}, {6, 20}, {{19, 30, 20, " E[3] - M[9]"}}, {{Field::warp, "3 9\0"sv}}},
        {"a rejected episode stays shown", {6, 20}, {" ", "4"}, {{6, 19}, {6, 20}}, {22, 20},
         {{22, 22, 20, "4"}}},
        {"a rejected mission stays shown", {6, 20}, {" ", "1", "0"}, {{6, 19}, {6, 20}}, {29, 20},
         {{22, 29, 20, "1] - M[0"}}},
        {"saved game: 0-5", {6, 22}, {" ", "6", "9", "0"}, {{6, 22}}, {6, 22},
         {{32, 34, 22, "[0]"}}, {{Field::saved, "0\0"sv}}},
        {"port: 1-4", {44, 16}, {" ", "0", "5", "4"}, {{44, 16}}, {44, 16},
         {{63, 65, 16, "[4]"}}, {{Field::port, "4\0"sv}}},
        {"dial skips the dash", {44, 18}, {" ", "5", "5", "5", "1", "2", "3", "4"}, {{44, 18}}, {44, 18},
         {{58, 67, 18, "[555-1234]"}}, {{Field::dial, "5551234"sv}}},
        {"dial waits after the dash", {44, 18}, {" ", "5", "5", "5"}, {{44, 18}}, {63, 18},
         {{59, 63, 18, "555- "}}},
        {"Backspace erases nothing and stays", {6, 17}, {" ", "1", kBackspace}, {{6, 17}}, {23, 17},
         {{22, 24, 17, "1  "}}},
        {"Backspace then the digits", {6, 17}, {" ", "1", kBackspace, kBackspace, "2", "3"}, {{6, 17}},
         {6, 17}, {{22, 24, 17, "123"}}, {{Field::turbo, "123\0"sv}}},
        {"a letter stays until the next echo", {6, 17}, {" ", "1", "x"}, {{6, 17}}, {23, 17},
         {{22, 24, 17, "1x "}}},
        // A bell does not move the cursor and a line feed moves it down a
        // row: the next digit still goes to the position's own cell.
        {"Ctrl-G", {6, 17}, {" ", "1", "\x07", "2", "3"}, {{6, 17}}, {6, 17},
         {{22, 24, 17, "123"}}, {{Field::turbo, "123\0"sv}}},
        {"Ctrl-G leaves the cursor on its cell", {6, 17}, {" ", "1", "\x07"}, {{6, 17}}, {23, 17}},
        {"Ctrl-J", {6, 17}, {" ", "1", "\n", "2", "3"}, {{6, 17}}, {6, 17},
         {{21, 25, 17, "[123]"}, {13, 31, 18, "[No Blit / No Draw]"}}, {{Field::turbo, "123\0"sv}}},
        {"Ctrl-J at the last dial digit", {44, 18}, {" ", "1", "2", "3", "4", "5", "6", "\n", "7"},
         {{44, 18}}, {44, 18}, {{58, 67, 18, "[123-4567]"}, {51, 71, 19, "[All Ready Connected]"}}},
        {"Tab", {6, 22}, {" ", "\t", "5"}, {{6, 22}}, {6, 22}, {{32, 34, 22, "[5]"}}},
        {"an arrow in a field is two rejected codes", {6, 22}, {" ", kUp}, {{6, 22}}, {33, 22},
         {{33, 33, 22, "H"}}, {{Field::saved, "H\0"sv}}},
        {"an arrow then a digit", {6, 22}, {" ", kUp, "2"}, {{6, 22}}, {6, 22}, {{33, 33, 22, "2"}}},
        {"Alt+L echoes its scan code", {6, 22}, {" ", "\x1bl"}, {{6, 22}}, {33, 22},
         {{33, 33, 22, "&"}}, {{Field::saved, "&\0"sv}}},
        // Alt+M's scan code is 50, a "2": the field takes it.
        {"Alt+M is a 2", {6, 22}, {" ", "\x1bm"}, {{6, 22}}, {6, 22}, {{33, 33, 22, "2"}},
         {{Field::saved, "2\0"sv}}},
        {"Esc and q do not quit a field", {44, 16}, {" ", kEsc, "q", "2"}, {{44, 16}}, {44, 16},
         {{64, 64, 16, "2"}}, {{Field::port, "2\0"sv}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        program = Program{};
        menu();
        check(c);
    }
}

// Enter is stored as \r at the position where it was typed; then the option is cleared, its digit
// cells are blanked and the cursor returns to the mark. Earlier digits stay in the buffer: 1, 2,
// Enter leaves "12\r\0". At the warp mission the \r replaces the refused 0, giving "2 \r\0".
// Development Mode was switched on before the entry began, and cancelling does not undo it.
TEST_F(Toggle, EnterCancelsTheField) {
    // clang-format off
    const Case cases[] = {
        {"turbo at position 1", {6, 17}, {" ", kEnter}, {}, {6, 17}, {}, {{Field::turbo, "\r\0\0\0"sv}}},
        {"turbo at position 3 blanks all three", {6, 17}, {" ", "1", "2", kEnter}, {}, {6, 17},
         {{21, 25, 17, "[   ]"}}, {{Field::turbo, "12\r\0"sv}}},
        {"warp at the episode keeps Development Mode", {6, 20}, {" ", "4", kEnter}, {{6, 19}}, {6, 20},
         {{19, 30, 20, " E[ ] - M[ ]"}}, {{Field::warp, "\r\0\0\0"sv}}},
        {"warp at the mission", {6, 20}, {" ", "2", "0", kEnter}, {{6, 19}}, {6, 20},
         {{19, 30, 20, " E[ ] - M[ ]"}}, {{Field::warp, "2 \r\0"sv}}},
        {"saved game", {6, 22}, {" ", "7", kEnter}, {}, {6, 22}, {{32, 34, 22, "[ ]"}}},
        {"port", {44, 16}, {" ", kEnter}, {}, {44, 16}, {{63, 65, 16, "[ ]"}}},
        {"dial blanks all seven at any position", {44, 18}, {" ", "1", "2", "3", "4", kEnter}, {},
         {44, 18}, {{58, 67, 18, "[   -    ]"}}, {{Field::dial, "1234\r\0\0"sv}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        program = Program{};
        menu();
        check(c);
    }
}

// Wait For Call, Dial and All Ready Connected, on rows 17 to 19, exclude one another, but Dial
// clears its neighbour only after the seventh digit. Until then both are selected, so that
// cancelling Dial leaves the earlier choice intact. With two digits typed the cursor stands at
// column 61, since the digits begin at 59.
TEST_F(Toggle, DialAndTheSerialGroup) {
    // The leading space selects Dial and the seven digits complete it, which puts the cursor back
    // on (44, 18). An arrow appended after these keys therefore moves in the menu instead of being
    // read by the field, and keys put in front must leave the cursor on row 18.
    const Keys dial = {" ", "5", "5", "5", "1", "2", "3", "4"};
    // clang-format off
    const Case cases[] = {
        {"Wait For Call clears Dial and blanks it", {44, 18}, dial + Keys{kUp, " "}, {{44, 17}}, {44, 17},
         {{58, 67, 18, "[   -    ]"}}, {{Field::dial, "5551234"sv}}},
        {"All Ready Connected clears Dial and blanks it", {44, 18}, dial + Keys{kDown, " "}, {{44, 19}},
         {44, 19}, {{58, 67, 18, "[   -    ]"}}, {{Field::dial, "5551234"sv}}},
        {"Dial clears Wait For Call once its digits are in", {44, 17}, Keys{" ", kDown} + dial, {{44, 18}},
         {44, 18}, {{58, 67, 18, "[555-1234]"}}},
        {"Wait For Call stays while Dial takes digits", {44, 17}, {" ", kDown, " ", "5", "5"},
         {{44, 17}, {44, 18}}, {61, 18}},
        {"a cancelled Dial leaves Wait For Call", {44, 17}, {" ", kDown, " ", "5", kEnter}, {{44, 17}},
         {44, 18}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Clearing Dial leaves 5551234 in its buffer, so without a fresh Program the digits of one
        // case would still be there in the next.
        program = Program{};
        menu();
        check(c);
    }
}

}  // namespace
}  // namespace lanzor::test
