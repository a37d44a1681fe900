// The key decoder: terminal bytes and the passing of time in, the codes a
// DOS getch gives out.
#include "console/key_decoder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace lanzor {
namespace {

struct Chunk {
    long at;
    std::string bytes;
};
using Codes = std::vector<int>;

// Feeds the chunks at their times, lets a long time pass, and returns every
// code that came out.
Codes decode(KeyDecoder& d, const std::vector<Chunk>& chunks) {
    long last = 0;
    for (const Chunk& c : chunks) {
        d.feed(c.bytes, c.at);
        last = c.at;
    }
    d.tick(last + 10000);
    Codes out;
    for (int k = d.next_key(); k >= 0; k = d.next_key()) out.push_back(k);
    return out;
}

Codes decode(const std::vector<Chunk>& chunks) {
    KeyDecoder d(100, true);
    return decode(d, chunks);
}

struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    Codes codes;
};

void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(decode(c.chunks), c.codes) << c.name;
}

TEST(KeyDecoder, PlainBytesAreWhatDosGives) {
    run({
        {"printable ASCII", {{0, "aZ~ 7"}}, {'a', 'Z', '~', ' ', '7'}},
        {"Enter is CR", {{0, "\r"}}, {13}},
        {"DEL and BS are Backspace", {{0, "\x7f\x08"}}, {8, 8}},
        {"Tab, Ctrl-J, Ctrl-G as their codes", {{0, "\t\n\x07"}}, {9, 10, 7}},
        {"NUL is Ctrl-Space, never a bare prefix", {{0, std::string("\0", 1)}}, {0, 3}},
    });
}

TEST(KeyDecoder, ExtendedKeysInEveryCommonForm) {
    run({
        {"CSI arrows", {{0, "\x1b[A\x1b[B\x1b[D\x1b[C"}}, {0, 72, 0, 80, 0, 75, 0, 77}},
        {"SS3 arrows", {{0, "\x1bOA\x1bOB\x1bOD\x1bOC"}}, {0, 72, 0, 80, 0, 75, 0, 77}},
        {"keypad Enter", {{0, "\x1bOM"}}, {13}},
        {"Home/End as CSI and SS3", {{0, "\x1b[H\x1b[F\x1bOH\x1bOF"}}, {0, 71, 0, 79, 0, 71, 0, 79}},
        {"tilde forms", {{0, "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~"}},
         {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81, 0, 71, 0, 79}},
        {"F1-F4 as SS3", {{0, "\x1bOP\x1bOQ\x1bOR\x1bOS"}}, {0, 59, 0, 60, 0, 61, 0, 62}},
        {"F1-F5 as CSI n ~", {{0, "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}},
         {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
        {"F6-F10", {{0, "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}},
         {0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
        {"Linux console F1-F5", {{0, "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}},
         {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
    });
}

TEST(KeyDecoder, OtherSequencesAreSwallowedWhole) {
    run({
        {"Ctrl-Up", {{0, "\x1b[1;5Ax"}}, {'x'}},
        {"modified SS3", {{0, "\x1bO5Ax"}}, {'x'}},
        {"F13", {{0, "\x1b[25~x"}}, {'x'}},
        {"device attributes report", {{0, "\x1b[?1;2cx"}}, {'x'}},
        {"cursor position report", {{0, "\x1b[24;80Rx"}}, {'x'}},
        {"Alt+letter", {{0, "\x1bxy"}}, {'y'}},
        {"Linux console key out of range", {{0, "\x1b[[Zx"}}, {'x'}},
        // A byte that cannot be in a sequence ends it and counts as a key.
        {"broken CSI", {{0, "\x1b[1\r"}}, {13}},
        {"broken SS3", {{0, "\x1bO\r"}}, {13}},
        {"cut-off sequence", {{0, "\x1b[1;"}}, {}},
    });
}

TEST(KeyDecoder, EscAndTime) {
    run({
        {"lone Esc after the timeout", {{0, "\x1b"}}, {27}},
        {"Esc twice", {{0, "\x1b\x1b"}}, {27, 27}},
        {"Esc before an arrow", {{0, "\x1b\x1b[A"}}, {27, 0, 72}},
        {"split inside the timeout", {{0, "\x1b"}, {60, "["}, {120, "A"}}, {0, 72}},
        {"split Linux F1", {{0, "\x1b["}, {30, "["}, {60, "A"}}, {0, 59}},
        // Every arrival restarts the wait, but not past a gap of the timeout.
        {"the rest comes too late", {{0, "\x1b"}, {150, "[A"}}, {27, '[', 'A'}},
    });
}

TEST(KeyDecoder, EscWaitsExactlyItsDelay) {
    KeyDecoder d(100);
    d.feed("\x1b", 1000);
    EXPECT_TRUE(d.holding());
    EXPECT_EQ(d.deadline(), 1100);
    d.tick(1099);
    EXPECT_FALSE(d.has_key());
    d.tick(1100);
    EXPECT_EQ(d.next_key(), 27);
    EXPECT_FALSE(d.holding());
}

TEST(KeyDecoder, Utf8AndTheLocale) {
    run({
        {"a letter CP437 holds", {{0, "\xc3\xa9"}}, {0x82}},
        {"the check mark", {{0, "\xe2\x88\x9a"}}, {251}},
        {"split over reads", {{0, "\xc3"}, {5, "\xa9"}}, {0x82}},
        {"not in CP437", {{0, "\xe2\x82\xac" "a"}}, {'a'}},
        {"a glyph that stands for a control code", {{0, "\xe2\x98\xba" "a"}}, {'a'}},
        {"stray continuation byte", {{0, "\xa9" "a"}}, {'a'}},
        {"broken sequence keeps the next key", {{0, "\xc3" "a"}}, {'a'}},
        {"overlong form", {{0, "\xc1\x81" "a"}}, {'a'}},
    });
    KeyDecoder latin1(100, false);
    EXPECT_EQ(decode(latin1, {{0, "\xe9\x80" "a"}}), (Codes{0x82, 'a'}));
}

TEST(KeyDecoder, TerminfoSequences) {
    KeyDecoder d(100);
    d.add_sequence("\x1b[25~", 59);        // a terminal whose F1 looks like F13
    d.add_plain_sequence("\x1b[13u", 13);  // an Enter of its own
    d.add_sequence("", 60);                // ignored: not an escape sequence
    d.add_sequence("\x7f", 60);
    EXPECT_EQ(decode(d, {{0, "\x1b[25~\x1b[13u\x7f"}}), (Codes{0, 59, 13, 8}));
    EXPECT_EQ(decode(d, {{0, "\x1b[2"}, {40, "5~"}}), (Codes{0, 59}));
}

TEST(KeyDecoder, EscDelayFromTheEnvironment) {
    struct EnvCase { const char* value; int delay; };
    const EnvCase cases[] = {
        {nullptr, 100}, {"25", 25}, {"0", 0}, {"1000", 1000},
        {"", 100}, {"fast", 100}, {"25ms", 100}, {"-5", 100},
    };
    const char* old = std::getenv("ESCDELAY");
    const std::string kept = old ? old : "";
    for (const EnvCase& c : cases) {
        if (c.value) ::setenv("ESCDELAY", c.value, 1);
        else ::unsetenv("ESCDELAY");
        EXPECT_EQ(esc_delay_from_env(), c.delay) << (c.value ? c.value : "(unset)");
    }
    if (old) ::setenv("ESCDELAY", kept.c_str(), 1);
    else ::unsetenv("ESCDELAY");
}

}  // namespace
}  // namespace lanzor
