// The WAD picker: its frame, the list and its keys, the slots, and the way in
// from the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/main_sequence.h"
#include "model/program.h"
#include "screens/menu/menu.h"
#include "screens/wad_picker/picker.h"
#include "support/fixtures.h"
#include "support/keys.h"

namespace lanzor::test {
namespace {

// Strips the padding on the right only. Leading blanks stay, so text drawn one column too far
// right still fails a comparison. A row of nothing but blanks becomes the empty string.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// --- the frame ----------------------------------------------------------------

using PickerFrame = Fresh;

// One stretch of row y, from column x1 to x2 inclusive, in a single foreground colour. The text
// must hold x2 - x1 + 1 glyphs, blanks included, because it is compared with everything read from
// those columns.
struct Paint {
    int y, x1, x2;
    const char* text;
    int colour;
};

// The screen's runs as the picture lays them out, top to bottom.
std::vector<Paint> frame_runs() {
    // clang-format off
    std::vector<Paint> runs = {
        {1, 1, 3, "   ", 15}, {1, 4, 4, "W", 15}, {1, 5, 5, "a", 7}, {1, 6, 6, "d", 8},
        {1, 7, 7, " ", 15}, {1, 8, 8, "F", 15}, {1, 9, 9, "i", 7}, {1, 10, 12, "les", 8},
        {1, 13, 27, "               ", 15},
        {1, 28, 28, "P", 15}, {1, 29, 29, "r", 7}, {1, 30, 32, "ess", 8}, {1, 33, 33, " ", 15},
        {1, 34, 34, "T", 15}, {1, 35, 35, "h", 7}, {1, 36, 36, "e", 8}, {1, 37, 37, " ", 15},
        {1, 38, 38, "E", 15}, {1, 39, 39, "s", 7}, {1, 40, 43, "cape", 8}, {1, 44, 44, " ", 15},
        {1, 45, 45, "K", 15}, {1, 46, 46, "e", 7}, {1, 47, 47, "y", 8}, {1, 48, 48, " ", 15},
        {1, 49, 49, "T", 15}, {1, 50, 50, "o", 7}, {1, 51, 51, " ", 15},
        {1, 52, 52, "R", 15}, {1, 53, 53, "e", 7}, {1, 54, 57, "turn", 8}, {1, 58, 58, " ", 15},
        {1, 59, 59, "T", 15}, {1, 60, 60, "o", 7}, {1, 61, 61, " ", 15},
        {1, 62, 62, "L", 15}, {1, 63, 63, "a", 7}, {1, 64, 67, "nzor", 8},
        {2, 1, 4, "█▀▀▀", 7}, {2, 5, 16, "▀▀▀▀▀▀▀▀▀▀▀▀", 8}, {2, 17, 17, "█", 8},
        {3, 1, 16, "█               ", 7},
        {22, 17, 17, "█", 7},
        {23, 1, 13, "█▄▄▄▄▄▄▄▄▄▄▄▄", 15}, {23, 14, 17, "▄▄▄█", 7},
    };
    // clang-format on
    for (int y = 4; y <= 22; ++y) runs.push_back({y, 1, 16, "█               ", 15});
    // The right edge changes colour at its ends: these rows are 8, while row 22 has its own entry
    // in the table with 7. The left edge does the same at the top, where row 3 is 7 and the rows
    // below are 15.
    for (int y = 3; y <= 21; ++y) runs.push_back({y, 17, 17, "█", 8});
    return runs;
}

// Runs external() alone, without the key loop, so what is checked is the bare frame with ten empty
// slots.
TEST_F(PickerFrame, PaintsCaptionFrameAndSlotBoxes) {
    external();
    for (const Paint& r : frame_runs()) {
        const std::string where = "row " + std::to_string(r.y) + " col " + std::to_string(r.x1);
        EXPECT_EQ(text_at(r.x1, r.x2, r.y), r.text) << where;
        for (int x = r.x1; x <= r.x2; ++x) {
            // Blanks are checked for colour too, unlike in the menu's test, so the runs of spaces
            // in the table need the right foreground.
            EXPECT_EQ(fg(x, r.y), r.colour) << where << " cell " << x;
            EXPECT_EQ(bg(x, r.y), 0) << where << " cell " << x;
        }
    }
    for (int k = 1; k <= 10; ++k) {
        // Slot 1 stands on row 3 and slot 10 on row 12, level with the first ten rows of the list.
        const int y = k + 2;
        // Numbers are right-aligned to end in column 34: 16 blanks and "1", or 15 blanks and "10",
        // both fill the 17 cells from column 18.
        const std::string label = (k < 10 ? std::string(16, ' ') : std::string(15, ' ')) + std::to_string(k);
        EXPECT_EQ(text_at(18, 34, y), label) << "slot " << k;
        EXPECT_EQ(fg(34, y), 15) << "slot " << k;
        EXPECT_EQ(text_at(35, 35, y), ")");
        EXPECT_EQ(fg(35, y), 8);
        // Two blanks, then the brackets in columns 38 and 54. The 15 cells between them, 39 to 53,
        // are where a chosen name is shown.
        EXPECT_EQ(text_at(36, 54, y), "  [               ]") << "slot " << k;
        for (int x = 36; x <= 54; ++x) EXPECT_EQ(fg(x, y), 7) << "slot " << k << " cell " << x;
    }
    // One column past the bottom right corner of the frame, in the colour of that last run.
    EXPECT_EQ(console().screen.cursor_col(), 18);
    EXPECT_EQ(console().screen.cursor_row(), 23);
    EXPECT_EQ(console().screen.attr(), make_attr(7, 0));
}

// Starts from a coloured, written-on screen, so a cell that external() fails to repaint shows up
// as a wrong character or background.
TEST_F(PickerFrame, DrawsNothingElseAndRedrawsTheSamePicture) {
    textbackground(3);
    clrscr();
    cprintf("left over from the menu, all along the row and wrapping onto the next one....");
    external();
    // The caption ends in column 67. The text printed above runs past that, so a remnant of it
    // would make the trimmed row longer.
    EXPECT_EQ(trimmed(row_text(1)).size(), 67u);
    for (int y = 2; y <= 12; ++y) EXPECT_EQ(text_at(55, 80, y), std::string(26, ' ')) << "row " << y;
    EXPECT_EQ(text_at(1, 80, 24), std::string(80, ' '));
    EXPECT_EQ(text_at(1, 80, 25), std::string(80, ' '));
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(bg(x, 25), 0);
    for (int y = 13; y <= 23; ++y) EXPECT_EQ(text_at(18, 80, y), std::string(63, ' ')) << "row " << y;

    char first[kScreenBytes], second[kScreenBytes];
    gettext(1, 1, 80, 25, first);
    external();
    gettext(1, 1, 80, 25, second);
    // gettext stores a character and an attribute for each cell, so this compares colours as well.
    // The second call starts from another cursor position and colour than the first, and neither
    // may influence the picture.
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
}

// --- the list, its keys and the slots -------------------------------------------

// W001.WAD to Wnnn.WAD; the directory lists them in its own order.
void make_wads(const ScratchDir& dir, int n) {
    for (int k = 1; k <= n; ++k) {
        // Adding 1000 and dropping the first digit pads with zeros: 7 becomes "1007", then "007".
        // This gives three digits for n up to 999.
        const std::string number = std::to_string(1000 + k).substr(1);
        dir.write("W" + number + ".WAD", "IWAD");
    }
}

// A picker opened over a scratch directory.
class Picking : public Fresh {
protected:
    void wads(int n) const { make_wads(dir, n); }
    // Paints the picker and runs it on the keys; true when Esc closed it,
    // false when it was still waiting for a key (its screen left to inspect).
    // A picker left waiting is never closed, so the next opening starts from
    // a fresh console, with the full screen as its window as the menu has it.
    bool open(const Keys& script) {
        attach(keys);
        type(keys, script);
        external();
        try {
            // Reached only when extcontrol() returns. If the script runs out first, ScriptDry
            // skips the check and the handler returns false, so open({}) is false and open({kEsc})
            // is true.
            EXPECT_EQ(extcontrol(), 0);
            return true;
        } catch (const ScriptDry&) {
            return false;
        }
    }
    // The launch tests iterate "." to find the files written here, so this directory has to be the
    // working directory while they run.
    ScratchDir dir;
};

// Reads the 15 cells between the brackets of slot k; box(2) reads row 4. Trimming makes an empty
// box compare equal to "".
std::string box(int k) { return trimmed(text_at(39, 53, k + 2)); }

// In the list the window is the list window; in the slot column, the screen.
bool in_list() {
    // The list window is 14 columns by 20 rows, one row per entry, so inside it wherey() is
    // directly the list row from 1 to 20. A false result says only that some other window is set.
    const Screen& s = console().screen;
    return s.win_left() == 3 && s.win_top() == 3 && s.win_right() == 16 && s.win_bottom() == 22;
}

// Where the picker stands: the list's top entry, the cursor's list row, and
// whether it is in the list or the slot column.
struct Stand {
    // The three numbers depend on each other: current is top + row - 1, as in 131, 20 and 150. In
    // the slot column, row is also the slot's number.
    int top, row, current;
    bool list;
};

// The picker's screen agrees with where it stands: 20 consecutive entries from
// the top one, the highlight on the cursor's row only while in the list, the
// cursor shape of the column, `current` on the cursor's row.
void expect_stands(const Stand& want, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(program.current, want.current);
    // Returns from this helper on a mismatch, because the cursor checks below read coordinates
    // that depend on the window. The calling test carries on.
    ASSERT_EQ(in_list(), want.list);
    if (want.list) {
        EXPECT_EQ(wherey(), want.row);
        EXPECT_EQ(console().screen.cursor_shape(), 0);
    } else {
        EXPECT_EQ(wherex(), 39);
        // The window is the full screen here, so list row 1 is screen row 3.
        EXPECT_EQ(wherey(), want.row + 2);
        EXPECT_EQ(console().screen.cursor_shape(), 1);
    }
    // With current already compared, this also checks that the expected numbers in a test's table
    // agree with each other.
    EXPECT_EQ(program.current, want.top + want.row - 1);
    for (int r = 1; r <= 20; ++r) {
        // Entries count from 1. With top at 131, r = 20 reads entry 150. Rows past the last name
        // hold an empty string, and the screen must be blank there.
        const char* entry = program.wads[want.top + r - 1];
        EXPECT_EQ(trimmed(text_at(3, 16, r + 2)), entry) << "list row " << r;
        if (!*entry) continue;
        // One name is bright while the cursor is in the list. Once it moves to the slot column all
        // names must be dim, the one on the cursor's row included.
        const int lit = (want.list && r == want.row) ? 15 : 8;
        for (int x = 3; x < 3 + static_cast<int>(std::strlen(entry)); ++x)
            EXPECT_EQ(fg(x, r + 2), lit) << "list row " << r;
    }
}

// Uses one name more than the list can show, so entry 21 must be stored although it has no row on
// the screen.
TEST_F(Picking, OpensWithTheFirstTwentyListedAndEntryOneHighlighted) {
    wads(21);
    EXPECT_FALSE(open({}));
    expect_stands({1, 1, 1, true}, "opened");
    EXPECT_EQ(program.wads[0][0], '\0');
    EXPECT_NE(program.wads[21][0], '\0');
    // An empty entry follows the last name and marks the end of the list.
    EXPECT_EQ(program.wads[22][0], '\0');
    for (int k = 1; k <= 10; ++k) {
        // An empty slot holds a single space, not an empty string, while its box trims to "".
        EXPECT_STREQ(program.slot(k), " ") << "slot " << k;
        EXPECT_EQ(box(k), "") << "slot " << k;
    }
}

TEST_F(Picking, MovesByTheKeyTable) {
    const Keys down = {kDown}, up = {kUp};
    // Each case opens a picker over that many files and compares where the keys leave it. Take the
    // scrolled list with 30 names: of 24 Downs, 19 reach row 20 and 5 scroll, so top is 6. 17 Ups
    // lead to row 3, Right goes to slot 3, two Downs to slot 5, and Left returns to list row 5,
    // which is entry 6 + 5 - 1 = 10.
    struct Case {
        const char* what;
        int names;
        Keys keys;
        Stand want;
    };
    // clang-format off
    const Case cases[] = {
        {"no WADs: Up and Down do nothing", 0, {kUp, kDown}, {1, 1, 1, true}},
        {"no WADs: Right still switches", 0, {kRight}, {1, 1, 1, false}},
        {"Up on entry 1 does nothing", 3, {kUp}, {1, 1, 1, true}},
        {"Down stops on the last name", 3, times(5, down), {1, 3, 3, true}},
        {"Down then Up", 3, {kDown, kDown, kUp}, {1, 2, 2, true}},
        {"20 names: Down on row 20 does not scroll", 20, times(20, down), {1, 20, 20, true}},
        {"21 names: Down on row 20 scrolls", 21, times(20, down), {2, 20, 21, true}},
        {"21 names: back up to row 1", 21, times(20, down) + times(19, up), {2, 1, 2, true}},
        {"21 names: Up on row 1 brings entry 1 back", 21, times(20, down) + times(20, up),
         {1, 1, 1, true}},
        {"21 names: and stops there", 21, times(20, down) + times(21, up), {1, 1, 1, true}},
        {"over 150 names: Down stops on entry 150", 160, times(160, down), {131, 20, 150, true}},
        {"Right on list row 11 does nothing", 21, times(10, down) + Keys{kRight}, {1, 11, 11, true}},
        {"Left on list row 20 does nothing", 21, times(19, down) + Keys{kLeft}, {1, 20, 20, true}},
        {"Right goes to the slot on the same row", 21, {kDown, kDown, kRight}, {1, 3, 3, false}},
        {"Left does the same", 21, {kDown, kDown, kLeft}, {1, 3, 3, false}},
        {"and back into the list", 21, {kDown, kDown, kRight, kLeft}, {1, 3, 3, true}},
        {"Down and Up along the slots", 21, {kRight, kDown, kDown, kDown, kUp}, {1, 3, 3, false}},
        {"Up stops at slot 1", 21, {kRight, kUp}, {1, 1, 1, false}},
        {"Down stops at slot 10", 21, Keys{kRight} + times(12, down), {1, 10, 10, false}},
        {"scrolled list: slot moves keep the rows", 30,
         times(24, down) + times(17, up) + Keys{kRight, kDown, kDown, kLeft}, {6, 5, 10, true}},
        {"slot moves past the last name", 3, Keys{kRight} + times(5, down) + Keys{kLeft}, {1, 6, 6, true}},
        {"past the last name Up and Down do nothing", 3,
         Keys{kRight} + times(5, down) + Keys{kLeft, kUp, kDown}, {1, 6, 6, true}},
        {"other keys do nothing in the list", 21, {kDown, "x", kEnter, kF1}, {1, 2, 2, true}},
        {"other keys do nothing in the slot column", 21, {kDown, kRight, "x", kEnter, kF1}, {1, 2, 2, false}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A directory of its own for each case, gone at the end of the iteration, so the files of
        // one case do not add to the count of the next.
        ScratchDir here;
        make_wads(here, c.names);
        // No script in the table contains Esc, so each picker must still be waiting for a key.
        EXPECT_FALSE(open(c.keys)) << c.what;
        expect_stands(c.want, c.what);
    }
}

TEST_F(Picking, ChoosesIntoTheFirstEmptySlotAndClearsFromTheSlotColumn) {
    wads(5);
    // Entries 1-3 into slots 1-3; over to slot 3, up to slot 2, clear it;
    // back to list row 2, down to entry 4, choose: it refills slot 2.
    EXPECT_FALSE(open({" ", kDown, " ", kDown, " ", kRight, kUp, " ", kLeft, kDown, kDown, " "}));
    // The expected names come from the list itself, because the order in which the directory
    // yields the files is not fixed.
    const std::string w1 = program.wads[1], w3 = program.wads[3], w4 = program.wads[4];
    EXPECT_EQ(program.slot(1), w1);
    EXPECT_EQ(program.slot(2), w4);
    EXPECT_EQ(program.slot(3), w3);
    for (int k = 4; k <= 10; ++k) EXPECT_STREQ(program.slot(k), " ") << "slot " << k;
    EXPECT_EQ(box(1), w1);
    EXPECT_EQ(box(2), w4);
    EXPECT_EQ(box(3), w3);
    EXPECT_EQ(box(4), "");
    // Row 4 is the box of slot 2, where the refilled name must be bright.
    for (int x = 39; x < 39 + static_cast<int>(w4.size()); ++x) EXPECT_EQ(fg(x, 4), 15);
    // Filling a slot draws outside the list, so this checks that window, cursor and highlight are
    // back on entry 4 afterwards.
    expect_stands({1, 4, 4, true}, "after choosing");
}

// Space takes the entry on the cursor's row of the list as it stands, not
// the entry of that row's number: scrolled down, then back up past the top.
TEST_F(Picking, ChoosesFromAScrolledListTheEntryShown) {
    wads(30);
    // 25 Downs are 19 moves and 6 scrolls, which puts entry 26 on row 20 with top at 7. 19 Ups
    // reach row 1, entry 7. One more Up scrolls, so top and entry are both 6.
    EXPECT_FALSE(open(times(25, Keys{kDown}) + Keys{" "} + times(19, Keys{kUp}) + Keys{" ", kUp, " "}));
    expect_stands({6, 1, 6, true}, "after the choices");
    EXPECT_STREQ(program.slot(1), program.wads[26]);
    EXPECT_STREQ(program.slot(2), program.wads[7]);
    EXPECT_STREQ(program.slot(3), program.wads[6]);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(box(k), program.slot(k)) << "slot " << k;
    EXPECT_STREQ(program.slot(4), " ");
}

TEST_F(Picking, FillsAllTenWithOneNameThenIgnoresSpace) {
    wads(3);
    // Space neither moves the cursor nor refuses a name already chosen, so ten presses put entry 1
    // into all ten slots.
    EXPECT_FALSE(open(times(10, Keys{" "})));
    const std::string w1 = program.wads[1];
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(program.slot(k), w1) << "slot " << k;
        EXPECT_EQ(box(k), w1) << "slot " << k;
    }
    char ten[kScreenBytes], eleven[kScreenBytes];
    gettext(1, 1, 80, 25, ten);

    // Opening again empties the slots, so ten presses fill them as before and the eleventh finds
    // none free. It must change neither the slots nor a single cell of the screen.
    EXPECT_FALSE(open(times(11, Keys{" "})));
    gettext(1, 1, 80, 25, eleven);
    EXPECT_EQ(std::memcmp(ten, eleven, sizeof ten), 0);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(program.slot(k), w1) << "slot " << k;
    expect_stands({1, 1, 1, true}, "all full");
}

TEST_F(Picking, ClearingBlanksTheLongestName) {
    dir.write("ABCDEFGH.WAD", "IWAD");
    EXPECT_FALSE(open({" "}));
    EXPECT_EQ(box(1), "ABCDEFGH.WAD");
    // Right from list row 1 leads to slot 1, where Space clears what was just chosen.
    EXPECT_FALSE(open({" ", kRight, " "}));
    EXPECT_STREQ(program.slot(1), " ");
    // Read untrimmed and with its brackets, so a leftover letter of the 12-character name or a
    // damaged bracket shows.
    EXPECT_EQ(text_at(38, 54, 3), "[               ]");
    // Blanking the box must put the cursor back on its first cell.
    EXPECT_EQ(console().screen.cursor_col(), 39);
    EXPECT_EQ(console().screen.cursor_row(), 3);
}

// A long name is listed, and shown in its slot box, under its alias; the
// slot holds the name on disk, which the game is given.
TEST_F(Picking, ShowsALongNameByItsAliasAndKeepsItsNameInTheSlot) {
    dir.write("SIGIL_v1_21.wad", "PWAD");
    dir.write("DOOM2.WAD", "IWAD");
    EXPECT_FALSE(open({}));
    // Either file may be listed first, so both the rows checked below and the keys pressed depend
    // on this.
    const bool first = std::string(program.wads[1]) == "SIGIL_~1.wad";
    EXPECT_EQ(trimmed(text_at(3, 16, first ? 3 : 4)), "SIGIL_~1.wad");
    EXPECT_EQ(trimmed(text_at(3, 16, first ? 4 : 3)), "DOOM2.WAD");

    EXPECT_FALSE(
        open(first ? Keys{kDown, " ", kUp, " "} : Keys{" ", kDown, " "}));  // both, the long one second
    EXPECT_STREQ(program.slot(1), "DOOM2.WAD");
    EXPECT_STREQ(program.slot(2), "SIGIL_v1_21.wad");
    EXPECT_EQ(box(1), "DOOM2.WAD");
    EXPECT_EQ(box(2), "SIGIL_~1.wad");
    // The alias has 12 characters: six of the name, "~1" and the extension. Slot 2 stands on row
    // 4.
    for (int x = 39; x < 39 + 12; ++x) EXPECT_EQ(fg(x, 4), 15);
}

TEST_F(Picking, ChoosingAnEmptyEntryLeavesTheSlotEmpty) {
    struct Case {
        const char* what;
        int names;
        Keys keys;
    };
    // In the second case Right, five Downs and Left bring the cursor to list row 6 while only
    // three names exist, so Space meets an empty entry.
    const Case cases[] = {
        {"no WADs at all", 0, {" "}},
        {"a row past the last name", 3, Keys{kRight} + times(5, Keys{kDown}) + Keys{kLeft, " "}},
    };
    for (const Case& c : cases) {
        ScratchDir here;
        make_wads(here, c.names);
        EXPECT_FALSE(open(c.keys)) << c.what;
        // Accepts an empty string as well as a single space. A real choice is longer: even a name
        // like A.WAD has five characters.
        EXPECT_LT(std::strlen(program.slot(1)), 4u) << c.what;
        EXPECT_EQ(box(1), "") << c.what;
        EXPECT_TRUE(in_list()) << c.what;
        EXPECT_EQ(console().screen.cursor_shape(), 0) << c.what;
    }
}

TEST_F(Picking, EscClosesAndTheNextOpeningStartsAfresh) {
    wads(3);
    EXPECT_TRUE(open({" ", kDown, " ", kEsc}));
    // Copied, because the second opening below resets the slots.
    const std::string first = program.slot(1), second = program.slot(2);
    EXPECT_GE(first.size(), 5u);
    EXPECT_GE(second.size(), 5u);
    EXPECT_NE(first, second);
    EXPECT_STREQ(program.slot(3), " ");
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            // A cell may hold a space or a zero byte, since both look blank.
            ASSERT_TRUE(cell(x, y).ch == ' ' || cell(x, y).ch == 0) << x << "," << y;
            ASSERT_EQ(bg(x, y), 0) << x << "," << y;
        }
    const Screen& s = console().screen;
    EXPECT_EQ(s.win_left() + s.win_top() + s.win_right() + s.win_bottom(), 1 + 1 + 80 + 25);
    // Column 6, row 21 is the External Wad check box in the main menu, and background 7 is the
    // grey of those boxes.
    EXPECT_EQ(s.cursor_col(), 6);
    EXPECT_EQ(s.cursor_row(), 21);
    EXPECT_EQ(s.cursor_shape(), 1);
    EXPECT_EQ(bg_of(s.attr()), 7);
    // Closing empties the whole list, while the chosen names stay in the slots.
    for (const auto& entry : program.wads) EXPECT_EQ(entry[0], '\0');

    // A file added between two openings must be listed, so the directory has to be read again each
    // time.
    dir.write("extra.wad", "PWAD");
    // Five Downs with four names: the last one does nothing, hence entry 4 in the check at the
    // end.
    EXPECT_FALSE(open(times(5, Keys{kDown})));
    for (int k = 1; k <= 10; ++k) {
        EXPECT_STREQ(program.slot(k), " ") << "slot " << k;
        EXPECT_EQ(box(k), "") << "slot " << k;
    }
    std::vector<std::string> listed;
    for (int n = 1; n <= 4; ++n) listed.push_back(program.wads[n]);
    // Sorted, because the listing order is the directory's. Capitals come before small letters, so
    // extra.wad is last.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"W001.WAD", "W002.WAD", "W003.WAD", "extra.wad"}));
    expect_stands({1, 4, 4, true}, "reopened");
}

TEST_F(Picking, LeavesNoDirectoryOpen) {
    wads(160);  // the scan stops at 150 with matches left
    // Counts this process's open descriptors through Linux's /proc. The iterator's own descriptor
    // is in both counts and cancels out.
    const auto open_fds = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto before = open_fds();
    EXPECT_TRUE(open({kEsc}));
    EXPECT_TRUE(open({kEsc}));
    EXPECT_EQ(open_fds(), before);
}

// --- the way in from the main menu ------------------------------------------------

class FromTheMenu : public Picking {
protected:
    // A stand-in menu: anything but the picker's own colours, cursor on the
    // External Wad cell.
    void draw_menu() {
        textbackground(7);
        clrscr();
        textcolor(1);
        for (int y = 1; y <= 25; ++y) {
            gotoxy(1, y);
            // Padded and cut to 79 characters, so no row reaches column 80. A character in the
            // last cell of row 25 would scroll the screen and shift the rows.
            cprintf("%-79.79s", ("menu row " + std::to_string(y) + " " + std::string(70, 'm')).c_str());
        }
        gotoxy(6, 21);
        _setcursortype(1);
    }
    void expect_back_on_external_wad() {
        const Screen& s = console().screen;
        EXPECT_EQ(s.win_right() - s.win_left(), 79);
        EXPECT_EQ(s.win_bottom() - s.win_top(), 24);
        EXPECT_EQ(wherex(), 6);
        EXPECT_EQ(wherey(), 21);
        EXPECT_EQ(s.cursor_shape(), 1);
        EXPECT_EQ(bg_of(s.attr()), 7);
        // Indexed by column, then row, like the cursor position. The External Wad mark must still
        // be set once the picker has closed.
        EXPECT_EQ(program.c[6][21], 1);
    }
};

TEST_F(FromTheMenu, PutsTheMenuBackAsItWas) {
    wads(3);
    draw_menu();
    // Set by hand because openpicker() is called directly. When control() opens the picker, as in
    // the next test, the mark is set on the way.
    program.c[6][21] = 1;
    char before[kScreenBytes], after[kScreenBytes];
    gettext(1, 1, 80, 25, before);
    type(keys, {" ", kDown, kDown, " ", kEsc});
    openpicker();
    gettext(1, 1, 80, 25, after);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    expect_back_on_external_wad();
    EXPECT_GE(std::strlen(program.slot(1)), 5u);
    EXPECT_GE(std::strlen(program.slot(2)), 5u);
    EXPECT_STREQ(program.slot(3), " ");
}

TEST_F(FromTheMenu, SpaceOnExternalWadOpensItAndEscAtOnceChoosesNothing) {
    wads(3);
    draw_menu();
    char before[kScreenBytes], after[kScreenBytes];
    gettext(1, 1, 80, 25, before);
    type(keys, {" ", kEsc});
    // Space opens the picker and Esc closes it. control() then goes on waiting for a key, so the
    // empty script ends it with ScriptDry.
    EXPECT_THROW(control(), ScriptDry);
    EXPECT_TRUE(keys.script_done()) << "the picker read the Esc";
    gettext(1, 1, 80, 25, after);
    // Two bytes per cell, row by row from zero: 20 * 80 + 5 = 1605 cells precede the mark, so it
    // starts at byte 3210.
    const int mark = 2 * ((21 - 1) * 80 + (6 - 1));
    // FB is 251, the check mark in code page 437.
    EXPECT_EQ(static_cast<unsigned char>(after[mark]), 0xFB);
    EXPECT_EQ(fg_of(static_cast<std::uint8_t>(after[mark + 1])), 10) << "External Wad stays green";
    // The mark is the one difference allowed. Putting the two old bytes back lets the rest be
    // compared as a whole.
    std::memcpy(after + mark, before + mark, 2);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    expect_back_on_external_wad();
    for (int k = 1; k <= 10; ++k) EXPECT_LT(std::strlen(program.slot(k)), 4u) << "slot " << k;
}

// --- the launch --------------------------------------------------------------------

// The game is a stand-in of the scratch directory that keeps its arguments and
// the response file it was given.
class Launching : public FromTheMenu {
protected:
    Launching() {
        // The script writes one argument per line to args.txt and copies lanzor.bat while it runs.
        // The copy is needed because lanzor.bat must be gone once begindoom() returns.
        dir.write("doom", "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\ncat lanzor.bat > response.txt\n",
                  true);
    }
    PlainCommandEnv env_;
};

TEST_F(Launching, PassesTheChosenNamesInSlotOrder) {
    wads(3);
    std::vector<std::string> order;  // the search's order is the directory's
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().extension() == ".WAD") order.push_back(e.path().filename().string());
    ASSERT_EQ(order.size(), 3u);
    // Entry numbers follow this order, so e1 is the name on list row 1 whichever file that is.
    const std::string e1 = order[0], e2 = order[1], e3 = order[2];

    struct Case {
        const char* what;
        Keys keys;
        std::string wads;
    };
    // clang-format off
    const Case cases[] = {
        // Entry 2, entry 1, entry 3 into slots 1-3, then slot 2 cleared.
        {"out of list order, one cleared", {kDown, " ", kUp, " ", kDown, kDown, " ", kRight, kUp, " ", kEsc},
         " -file " + e2 + " " + e3},
        {"the same name twice", {" ", " ", kEsc}, " -file " + e1 + " " + e1},
        {"nothing chosen", {kEsc}, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Without this, a game that was never started could pass on the response left by the
        // previous case.
        std::filesystem::remove("response.txt");
        attach(keys);
        draw_menu();
        program.c[6][21] = 1;
        type(keys, c.keys);
        openpicker();
        begindoom();
        // The response starts with one space of its own, and " -file" and the names follow. With
        // nothing chosen, that space is all there is.
        EXPECT_EQ(dir.read("response.txt"), " " + c.wads) << c.what;
        // The game gets a single argument, the response file's name after "@"; the WAD names are
        // not on the command line.
        EXPECT_EQ(dir.read("args.txt"), "@lanzor.bat\n") << c.what;
        EXPECT_FALSE(dir.exists("lanzor.bat")) << c.what;
    }
}

// Ten names of 255 bytes, each listed under its alias, reach the game whole.
TEST_F(Launching, PassesTenOfTheLongestNamesWhole) {
    // One letter, 250 times "x" and ".wad" make 255. The differing first letters keep the aliases
    // apart, so each one ends in "~1".
    for (char k = 'A'; k <= 'J'; ++k) dir.write(k + std::string(250, 'x') + ".wad", "PWAD");
    std::vector<std::string> order;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().extension() == ".wad") order.push_back(e.path().filename().string());
    ASSERT_EQ(order.size(), 10u);
    // Two spaces: the one that opens each response and the one before "-file".
    std::string want = "  -file";
    for (const auto& name : order) want += " " + name;

    draw_menu();
    program.c[6][21] = 1;
    // All ten; the picker left waiting in slot 9.
    type(keys, Keys{" "} + times(9, Keys{kDown, " "}) + Keys{kRight, kUp});
    external();
    // Calls the key loop directly and lets the script run out, so the picker stays on the screen
    // and its boxes can be read below.
    try {
        extcontrol();
    } catch (const ScriptDry&) {}
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(program.slot(k), order[static_cast<size_t>(k - 1)]) << "slot " << k;
        // The box shows the first six characters with "~1.wad", for example Axxxxx~1.wad, while
        // the slot above holds all 255 bytes.
        EXPECT_EQ(box(k), order[static_cast<size_t>(k - 1)].substr(0, 6) + "~1.wad") << "slot " << k;
    }
    begindoom();
    // 7 characters up to "-file" and ten times 256 for a space and a name: 2567 in all, none of
    // which may be cut.
    EXPECT_EQ(dir.read("response.txt"), want);
    EXPECT_FALSE(dir.exists("lanzor.bat"));
}

}  // namespace
}  // namespace lanzor::test
