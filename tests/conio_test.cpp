// The conio layer over the headless backend: key input, echo, waiting.
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/keys.h"

namespace lanzor::test {
namespace {

using ConioKeys = Fresh;

TEST_F(ConioKeys, GetchGivesExtendedKeysAsTwoCodes) {
    type(keys, {"a", kUp, kEnter});
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 72);
    EXPECT_EQ(getch(), 13);
    EXPECT_THROW(getch(), ScriptDry);
}

TEST_F(ConioKeys, GetchPresentsTheScreenBeforeWaiting) {
    type(keys, {"x"});
    cprintf("drawn");
    const int before = keys.presents;
    getch();
    EXPECT_EQ(keys.presents, before + 1);
}

// Keys that came in one read are answered without drawing between them, but
// the screen they leave is shown before the next wait.
TEST_F(ConioKeys, KeysTypedAheadAreReadWithoutDrawingBetween) {
    keys.type_at(10, "abc");
    cprintf("1");
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(keys.presents, 1);
    for (int key : {'b', 'c'}) {
        cprintf("%c", key);
        EXPECT_EQ(getch(), key);
    }
    EXPECT_EQ(keys.presents, 1) << "drawn with a key ready";
    cprintf("last");
    EXPECT_THROW(getch(), ScriptDry);
    EXPECT_EQ(keys.presents, 2);
    EXPECT_EQ(keys.shown, console().screen.version()) << "the last screen was not shown";
}

// A wait cut short by a key ends when the bytes become a key, and shows the
// screen first unless it does not wait at all.
TEST_F(ConioKeys, KbdelayEndsWhenAKeyIsWaiting) {
    struct Case {
        const char* name;
        long at;
        std::string bytes;
        int result;
        long ends;
        int presents;
    };
    const Case cases[] = {
        {"key already waiting", 0, "k", 1, 0, 0},
        {"key during the wait", 250, "k", 1, 250, 1},
        {"key at its end", 600, "k", 1, 600, 1},
        {"key after it", 601, "k", 0, 600, 1},
        {"lone Esc, a key after its timeout", 100, kEsc, 1, 200, 1},
        {"Esc timing out after the wait", 550, kEsc, 0, 600, 1},
        {"a key DOS lacks is a key too", 100, "\x1b[1;5A", 1, 100, 1},
        {"the terminal's report: swallowed", 100, "\x1b[2;5R", 0, 600, 1},
    };
    for (const auto& c : cases) {
        Headless h;
        attach(h);
        h.type_at(c.at, c.bytes);
        cprintf("drawn");
        EXPECT_EQ(kbdelay(600), c.result) << c.name;
        EXPECT_EQ(h.now(), c.ends) << c.name;
        EXPECT_EQ(h.presents, c.presents) << c.name;
        EXPECT_EQ(kbhit(), c.result) << c.name << ": kbdelay read the key";
        EXPECT_TRUE(h.sleeps.empty()) << c.name;
    }
}

TEST_F(ConioKeys, GetcheEchoesByTheConsoleRules) {
    struct Case {
        std::string key;
        int code;
        int x_after;
        const char* cell;
    };
    const Case cases[] = {
        {"7", '7', 11, "7"},
        {kBackspace, 8, 9, " "},  // moves left and erases nothing
        {kEnter, 13, 1, " "},
        {"\x07", 7, 10, " "},  // bell: no move
    };
    for (const auto& c : cases) {
        attach(keys);  // a fresh screen for each case
        type(keys, {c.key});
        gotoxy(10, 5);
        EXPECT_EQ(getche(), c.code) << c.code;
        EXPECT_EQ(wherex(), c.x_after) << c.code;
        EXPECT_EQ(text_at(10, 10, 5), c.cell) << c.code;
    }
}

TEST_F(ConioKeys, KbhitSeesAKeyWithoutReadingIt) {
    keys.type_at(1000, "k");
    EXPECT_FALSE(kbhit());
    delay(600);
    EXPECT_FALSE(kbhit());
    delay(600);
    EXPECT_TRUE(kbhit());
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 'k');
    EXPECT_FALSE(kbhit());
    EXPECT_EQ(keys.now(), 1200);
    EXPECT_EQ(keys.sleeps, (std::vector<int>{600, 600}));
}

TEST_F(ConioKeys, KbhitCountsOnlyWhatBecomesAKey) {
    keys.type_at(0, "\x1bP1$r2 q\x1b\\");  // the cursor shape answer: swallowed whole
    keys.type_at(200, kEsc);               // Esc: a key once its timeout has passed
    delay(100);
    EXPECT_FALSE(kbhit());
    delay(150);
    EXPECT_FALSE(kbhit()) << "the Esc is still held";
    delay(150);
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 27);
}

// A key with no DOS code (Ctrl+Up) is no key to getch, but kbhit sees it, and
// the getch after that kbhit takes it as 0, 0 rather than wait.
TEST_F(ConioKeys, AKeyWithoutACodeIsKbhitsOnly) {
    keys.type_at(0, "\x1b[1;5A").type_at(0, "k");
    EXPECT_EQ(getch(), 'k');
    keys.type_at(500, "\x1b[1;5A").type_at(1000, "j");
    delay(600);
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 'j');
}

TEST_F(ConioKeys, LoneEscapeIsAKeyAfterItsTimeout) {
    type(keys, {kEsc, "q"});
    EXPECT_EQ(getch(), 27);
    EXPECT_EQ(getch(), 'q');
}

TEST_F(ConioKeys, ASequenceSplitAcrossReadsIsOneKey) {
    keys.type_at(0, "\x1b[").type_at(50, "A");       // within the Esc timeout
    keys.type_at(1000, "\x1b").type_at(1150, "[B");  // after it: Esc, then '[' and 'B'
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 72);
    EXPECT_EQ(getch(), 27);
    EXPECT_EQ(getch(), '[');
    EXPECT_EQ(getch(), 'B');
}

TEST_F(ConioKeys, DelayWithNothingLeftToComeFailsInsteadOfHanging) {
    EXPECT_THROW(
        for (;;) {
            if (kbhit()) break;
            delay(600);
        },
        ScriptDry);
}

}  // namespace
}  // namespace lanzor::test
