// The key decoder: terminal bytes and the passing of time in, the codes a
// DOS getch gives out.
#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/scoped_env.h"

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
    // clang-format off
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
    // clang-format on
}

// With Shift, Ctrl or Alt, what the BIOS gave: 0 and a scan code of its own,
// or the plain key's codes.
TEST(KeyDecoder, ModifiedKeysAsDosGaveThem) {
    // clang-format off
    run({
        {"xterm's Shift+arrows are the arrows", {{0, "\x1b[1;2A\x1b[1;2B\x1b[1;2D\x1b[1;2C"}},
         {0, 72, 0, 80, 0, 75, 0, 77}},
        {"Shift with Home, PgUp, Ins", {{0, "\x1b[1;2H\x1b[5;2~\x1b[2;2~"}}, {0, 71, 0, 73, 0, 82}},
        {"Ctrl+Left, Ctrl+Right", {{0, "\x1b[1;5D\x1b[1;5C"}}, {0, 115, 0, 116}},
        {"Ctrl+Home, Ctrl+End, both forms", {{0, "\x1b[1;5H\x1b[1;5F\x1b[1;5~\x1b[4;5~"}},
         {0, 119, 0, 117, 0, 119, 0, 117}},
        {"Ctrl+PgUp, Ctrl+PgDn", {{0, "\x1b[5;5~\x1b[6;5~"}}, {0, 132, 0, 118}},
        {"Shift, Ctrl, Alt with F1", {{0, "\x1b[1;2P\x1b[1;5P\x1b[1;3P"}}, {0, 84, 0, 94, 0, 104}},
        {"Shift+F5, Ctrl+F10, Alt+F7", {{0, "\x1b[15;2~\x1b[21;5~\x1b[18;3~"}}, {0, 88, 0, 103, 0, 110}},
        {"Meta is Alt", {{0, "\x1b[1;9Q\x1b[1;10R"}}, {0, 105, 0, 106}},
        {"Alt counts before Ctrl, Ctrl before Shift", {{0, "\x1b[1;7P\x1b[1;6S\x1b[1;6D"}},
         {0, 104, 0, 97, 0, 115}},
        {"modified SS3, with and without the 1", {{0, "\x1bO2P\x1bO5C\x1bO1;2A"}},
         {0, 84, 0, 116, 0, 72}},
        {"urxvt's Shift+arrows", {{0, "\x1b[a\x1b[b\x1b[c\x1b[d"}}, {0, 72, 0, 80, 0, 77, 0, 75}},
        {"urxvt's Ctrl+arrows", {{0, "\x1bOd\x1bOcx\x1bOa\x1bOb"}}, {0, 115, 0, 116, 'x'}},
        {"urxvt's ^ is Ctrl", {{0, "\x1b[7^\x1b[8^\x1b[5^\x1b[6^\x1b[11^\x1b[21^"}},
         {0, 119, 0, 117, 0, 132, 0, 118, 0, 94, 0, 103}},
        {"urxvt's $ is Shift, and ends the sequence", {{0, "\x1b[7$\x1b[2$x"}}, {0, 71, 0, 82, 'x'}},
        {"urxvt's @ is Ctrl+Shift", {{0, "\x1b[7@\x1b[11@"}}, {0, 119, 0, 94}},
        {"the VT220's F13-F20 are Shift+F3 to F10", {{0, "\x1b[25~\x1b[34~\x1b[25^"}},
         {0, 86, 0, 93, 0, 96}},
        {"Shift+Tab", {{0, "\x1b[Z"}}, {0, 15}},
        {"Alt+letters, either case", {{0, "\x1bq\x1bp\x1b" "a\x1bl\x1bz\x1bm\x1bQ"}},
         {0, 16, 0, 25, 0, 30, 0, 38, 0, 44, 0, 50, 0, 16}},
        {"Alt+digits, - and =", {{0, "\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b="}},
         {0, 120, 0, 128, 0, 129, 0, 130, 0, 131}},
        {"Alt+letter in a separate read a few ms on", {{0, "\x1b"}, {3, "x"}}, {0, 45}},
        // xterm's default Alt sets the eighth bit: in UTF-8 that is a letter.
        {"xterm's 8-bit Alt+a is text", {{0, "\xc3\xa1"}}, {160}},
    });
    // clang-format on
}

// Keys DOS had only through the enhanced keyboard's call, which the program
// never made.
TEST(KeyDecoder, EnhancedOnlyKeysAreNoKey) {
    run({
        {"F11, F12", {{0, "\x1b[23~\x1b[24~x"}}, {'x'}},
        {"Shift+F11, Alt+F12", {{0, "\x1b[23;2~\x1b[24;3~x"}}, {'x'}},
        {"Ctrl or Alt with Up or Down", {{0, "\x1b[1;5A\x1b[1;3B\x1bO5Ax"}}, {'x'}},
        {"Alt with a grey key", {{0, "\x1b[1;3D\x1b[1;3H\x1b[5;3~x"}}, {'x'}},
        {"Ctrl+Ins, Ctrl+Del", {{0, "\x1b[2;5~\x1b[3;5~\x1b[3^x"}}, {'x'}},
        {"Alt with punctuation, Enter, Space, Backspace", {{0, "\x1b;\x1b\r\x1b \x1b\x7fx"}}, {'x'}},
        {"a modifier past xterm's", {{0, "\x1b[1;17A\x1b[1;0Ax"}}, {'x'}},
    });
}

TEST(KeyDecoder, OtherSequencesAreSwallowedWhole) {
    run({
        {"device attributes report", {{0, "\x1b[?1;2cx"}}, {'x'}},
        {"cursor position report", {{0, "\x1b[24;80Rx"}}, {'x'}},
        {"a mode report with $", {{0, "\x1b[?2004;1$yx\x1b[4;2$yx"}}, {'x', 'x'}},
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
        // Alt+Esc: ESC ESC in one write, nothing after it in the delay.
        {"Alt+Esc", {{0, "\x1b\x1b"}}, {}},
        {"Alt+Esc, then Down after the delay", {{0, "\x1b\x1b"}, {150, "\x1b[B"}}, {0, 80}},
        {"Esc twice a moment apart", {{0, "\x1b"}, {30, "\x1b"}}, {27, 27}},
        {"Esc before Alt+x", {{0, "\x1b\x1bx"}}, {27, 0, 45}},
        {"Esc, Alt+Esc", {{0, "\x1b\x1b\x1b"}}, {27}},
        {"Alt+Esc, then a key within the delay", {{0, "\x1b\x1b"}, {50, "q"}}, {27, 27, 'q'}},
        {"split inside the timeout", {{0, "\x1b"}, {60, "["}, {120, "A"}}, {0, 72}},
        {"split Linux F1", {{0, "\x1b["}, {30, "["}, {60, "A"}}, {0, 59}},
        // Every arrival restarts the wait, but not past a gap of the timeout.
        {"the rest comes too late", {{0, "\x1b"}, {150, "[A"}}, {27, '[', 'A'}},
        {"SS3 a moment after its Esc", {{0, "\x1b"}, {50, "OA"}}, {0, 72}},
        // A byte that cannot go on from Esc, typed a moment later: both keys.
        {"Esc then Enter", {{0, "\x1b"}, {50, "\r"}}, {27, 13}},
        {"Esc then a letter just inside the timeout", {{0, "\x1b"}, {99, "q"}}, {27, 'q'}},
        {"Esc then a UTF-8 letter", {{0, "\x1b"}, {20, "\xc3\xa9"}}, {27, 0x82}},
        {"Esc then a string introducer", {{0, "\x1b"}, {30, "]0;x\x07"}}, {27, ']', '0', ';', 'x', 7}},
        {"Esc then P", {{0, "\x1b"}, {30, "Pq"}}, {27, 'P', 'q'}},
        // Within a few milliseconds it is Alt+key however the reads fall.
        {"Alt+letter in two reads at one time", {{0, "\x1b"}, {0, "xy"}}, {0, 45, 'y'}},
        {"Alt+letter 5 ms apart", {{0, "\x1b"}, {5, "x"}}, {0, 45}},
        {"a person's Esc then x, 6 ms apart", {{0, "\x1b"}, {6, "x"}}, {27, 'x'}},
    });
}

// urxvt writes Alt with a key as Esc and the key's sequence at once: Alt+Down
// is ESC ESC [ B. Together (within 5 ms of the first Esc) that is the key
// with Alt; apart it is the Esc key, then the key.
TEST(KeyDecoder, EscEscAndASequence) {
    run({
        {"Alt+Down", {{0, "\x1b\x1b[B"}}, {}},
        {"Alt+F1 as SS3", {{0, "\x1b\x1bOP"}}, {0, SCAN_ALT_F1}},
        {"Alt+F5 as CSI 15 ~", {{0, "\x1b\x1b[15~"}}, {0, SCAN_ALT_F1 + 4}},
        {"Alt+F1 on the Linux console's form", {{0, "\x1b\x1b[[A"}}, {0, SCAN_ALT_F1}},
        {"Alt+Shift+F2: Alt counts first", {{0, "\x1b\x1b[1;2Q"}}, {0, SCAN_ALT_F1 + 1}},
        {"together over reads",
         {{0, "\x1b\x1b"}, {0, "[B"}, {4, "\x1b\x1b["}, {9, "15~x"}},
         {0, SCAN_ALT_F1 + 4, 'x'}},
        {"the last byte 5 ms after the first Esc", {{0, "\x1b\x1bO"}, {5, "P"}}, {0, SCAN_ALT_F1}},
        {"Down apart", {{0, "\x1b\x1b"}, {30, "[B"}}, {27, 0, 80}},
        {"F1 apart", {{0, "\x1b\x1b"}, {30, "OP"}}, {27, 0, 59}},
        {"F5 apart", {{0, "\x1b\x1b"}, {30, "[15~"}}, {27, 0, 63}},
        {"the last byte 6 ms after", {{0, "\x1b\x1b[15"}, {6, "~"}}, {27, 0, 63}},
        {"Esc Esc alone", {{0, "\x1b\x1b"}}, {}},
        // What is no key keeps the Esc typed before it.
        {"before a cursor report", {{0, "\x1b\x1b[2;5Rx"}}, {27, 'x'}},
        {"before a sequence cut short", {{0, "\x1b\x1b[1\r"}}, {27, 13}},
        {"before a sequence that stalls", {{0, "\x1b\x1b[1"}}, {27}},
    });
    // An Esc delay shorter than 5 ms is the window.
    KeyDecoder quick(2);
    EXPECT_EQ(decode(quick, {{0, "\x1b\x1b"}, {1, "O"}, {2, "P"}}), (Codes{0, SCAN_ALT_F1}));
    EXPECT_EQ(decode(quick, {{0, "\x1b\x1b"}, {1, "["}, {2, "1"}, {3, "5~"}}), (Codes{27, 0, SCAN_F5}));
}

// A key pressed that has no DOS code ends the title all the same: kbhit sees
// it and the getch after it takes it as 0, 0. The terminal's answers are no
// key there either. Elsewhere it gives nothing (the tables above).
TEST(KeyDecoder, EveryPressIsAKeyToKbhit) {
    struct PressCase {
        const char* name;
        std::string bytes;
        Codes seen;  // what kbhit and getch see, in turn
        bool utf8 = true;
    };
    const std::vector<PressCase> cases = {
        {"xterm's 8-bit Alt+x, U+00F8", "\xc3\xb8", {0, 0}},
        {"the euro sign", "\xe2\x82\xac", {0, 0}},
        {"a glyph that stands for a control code", "\xe2\x98\xba", {0, 0}},
        {"a stray byte", "\xa9", {0, 0}},
        {"a Latin-1 byte CP437 lacks", "\xf8", {0, 0}, false},
        {"F11", "\x1b[23~", {0, 0}},
        {"Alt+Up", "\x1b[1;3A", {0, 0}},
        {"Alt+punctuation", "\x1b;", {0, 0}},
        {"Alt+Esc", "\x1b\x1b", {0, 0}},
        {"U+00F8, then Down", "\xc3\xb8\x1b[B", {0, 0, 0, SCAN_DOWN}},
        {"a key with a code is itself", "x\xc3\xb8", {'x', 0, 0}},
        {"a cursor position report", "\x1b[2;5R", {}},
        {"the cursor shape answer", "\x1bP1$r2 q\x1b\\", {}},
        {"device attributes", "\x1b[?62;22c", {}},
    };
    for (const PressCase& c : cases) {
        KeyDecoder d(100, c.utf8);
        d.feed(c.bytes, 0);
        d.tick(1000);
        Codes seen;
        while (d.has_press()) {
            d.keep_press();
            seen.push_back(d.next_key());
        }
        EXPECT_EQ(seen, c.seen) << c.name;
    }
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
    // clang-format off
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
    // clang-format on
    KeyDecoder latin1(100, false);
    EXPECT_EQ(decode(latin1, {{0,
                               "\xe9\x80"
                               "a"}}),
              (Codes{0x82, 'a'}));
}

TEST(KeyDecoder, TerminfoSequences) {
    KeyDecoder d(100);
    d.add_sequence("\x1b[25~", 59);        // a terminal whose F1 looks like F13
    d.add_plain_sequence("\x1b[13u", 13);  // an Enter of its own
    d.add_sequence("", 60);                // ignored: not an escape sequence
    d.add_sequence("\x7f", 60);
    EXPECT_EQ(decode(d, {{0, "\x1b[25~\x1b[13u\x7f"}}), (Codes{0, 59, 13, 8}));
    EXPECT_EQ(decode(d, {{0, "\x1b[2"}, {40, "5~"}}), (Codes{0, 59}));
    // After Esc Esc as the built-in forms are: Alt with the key together,
    // the Esc key and then the key apart.
    EXPECT_EQ(decode(d, {{0, "\x1b\x1b[25~"}}), (Codes{0, SCAN_ALT_F1}));
    EXPECT_EQ(decode(d, {{0, "\x1b\x1b"}, {30, "[25~"}}), (Codes{27, 0, 59}));
    EXPECT_EQ(decode(d, {{0, "\x1b\x1b[13u"}}), (Codes{}));

    // A terminal whose keys are Esc and a letter (an HP's F1 is ESC p): that
    // letter a moment after Esc goes on with the key; any other does not.
    KeyDecoder hp(100);
    hp.add_sequence("\x1bp", 59);
    EXPECT_EQ(decode(hp, {{0, "\x1b"}, {50, "p"}}), (Codes{0, 59}));
    EXPECT_EQ(decode(hp, {{0, "\x1b"}, {50, "q"}}), (Codes{27, 'q'}));
}

// What a terminal sends that is not a key: replies, reports and markers. Each
// is taken whole, and the key after it is still a key.
TEST(KeyDecoder, TerminalRepliesAreNoKey) {
    run({
        {"OSC ended by ST (a colour reply)", {{0, "\x1b]11;rgb:dddd/dddd/dddd\x1b\\x"}}, {'x'}},
        {"OSC ended by BEL", {{0, "\x1b]0;title\x07x"}}, {'x'}},
        {"DCS", {{0, "\x1bP1$r0m\x1b\\x"}}, {'x'}},
        {"APC", {{0, "\x1b_Gi=1;OK\x1b\\x"}}, {'x'}},
        {"PM", {{0, "\x1b^note\x1b\\x"}}, {'x'}},
        {"SOS", {{0, "\x1bXnote\x1b\\x"}}, {'x'}},
        {"a string over several reads", {{0, "\x1b]11;rgb:dd"}, {30, "dd/dddd\x1b"}, {60, "\\x"}}, {'x'}},
        {"a string that stalls is dropped", {{0, "\x1b]11;rgb:dd"}, {150, "dx"}}, {'d', 'x'}},
        {"a string cut short by a key's sequence", {{0, "\x1b]0;ti\x1b[Ax"}}, {0, 72, 'x'}},
        {"X10 mouse", {{0, "\x1b[M#qQx"}}, {'x'}},
        {"X10 mouse beyond column 94", {{0, "\x1b[M \xff\xc3x"}}, {'x'}},
        {"X10 mouse over reads", {{0, "\x1b[M"}, {10, " q"}, {20, "!x"}}, {'x'}},
        {"SGR mouse press", {{0, "\x1b[<0;10;5Mx"}}, {'x'}},
        {"SGR mouse release", {{0, "\x1b[<0;10;5mx"}}, {'x'}},
        {"urxvt mouse", {{0, "\x1b[32;10;5Mx"}}, {'x'}},
        {"focus in and out", {{0, "\x1b[I\x1b[Ox"}}, {'x'}},
        {"bracketed-paste markers around typed text", {{0, "\x1b[200~ab\x1b[201~x"}}, {'a', 'b', 'x'}},
        {"cursor position report", {{0, "\x1b[1;1Rx"}}, {'x'}},
        {"primary device attributes", {{0, "\x1b[?62;22cx"}}, {'x'}},
        {"secondary device attributes", {{0, "\x1b[>41;354;0cx"}}, {'x'}},
    });
}

long max_rss_kib() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The CPU time the process has used.
std::chrono::nanoseconds cpu_time() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// A sequence that never ends costs time in line with its length and no
// memory: 8 MiB in 4 KiB reads, each within the Esc timeout of the last.
TEST(KeyDecoder, AHugeSequenceIsCheap) {
    struct Huge {
        const char* name;
        const char* start;
        char fill;
        const char* end;
    };
    const Huge cases[] = {
        {"CSI parameters", "\x1b[", '1', "~"},
        {"OSC string", "\x1b]0;", 'd', "\x07"},
    };
    constexpr size_t kSize = 8u << 20;
    // Quadratic work needs about a minute here; linear, about a second with
    // the sanitizers. The bound is on the CPU time this process used, so a
    // loaded machine that runs it slowly does not fail it.
    constexpr auto kBound = std::chrono::seconds(5);
    for (const Huge& h : cases) {
        KeyDecoder d(100);
        const std::string read(4096, h.fill);
        const long rss_before = max_rss_kib();
        const auto started = cpu_time();
        long at = 0;
        d.feed(h.start, at);
        size_t sent = 0;
        while (sent < kSize && cpu_time() - started < kBound) {
            d.feed(read, ++at);
            sent += read.size();
        }
        EXPECT_EQ(sent, kSize) << h.name << ": only this much in " << kBound.count() << " s";
        EXPECT_FALSE(d.has_key()) << h.name;
        EXPECT_LT(max_rss_kib() - rss_before, 4096) << h.name << ": memory grew, in KiB";
        EXPECT_EQ(decode(d, {{at, std::string(h.end) + "\x1b[Ax"}}), (Codes{0, 72, 'x'})) << h.name;
    }
}

TEST(KeyDecoder, EscDelayFromTheEnvironment) {
    struct EnvCase {
        const char* value;
        int delay;
    };
    const EnvCase cases[] = {
        {nullptr, 100}, {"25", 25},    {"0", 0},      {"1000", 1000},
        {"", 100},      {"fast", 100}, {"25ms", 100}, {"-5", 100},
    };
    const test::ScopedEnv escdelay("ESCDELAY", nullptr);
    for (const EnvCase& c : cases) {
        escdelay.set(c.value);
        EXPECT_EQ(esc_delay_from_env(), c.delay) << (c.value ? c.value : "(unset)");
    }
}

// The answer to the cursor shape query: no key, and the shape kept once for
// the way out. DEC's manual and xterm disagree on the validity digit.
TEST(KeyDecoder, CursorShapeAnswer) {
    struct ShapeCase {
        const char* name;
        std::vector<Chunk> chunks;
        int style;
        Codes keys = {'x'};
    };
    const std::string xterm = "\x1bP1$r4 q\x1b\\";
    const std::vector<ShapeCase> cases = {
        {"xterm's answer, then DA1 and a key", {{0, xterm + "\x1b[?62;22cx"}}, 4},
        {"DEC's validity digit", {{0, "\x1bP0$r2 q\x1b\\x"}}, 2},
        {"ended by BEL", {{0, "\x1bP1$r6 q\x07x"}}, 6},
        {"the default shape", {{0, "\x1bP1$r0 q\x1b\\x"}}, 0},
        {"over several reads", {{0, "\x1bP1$r"}, {30, "3 q\x1b"}, {60, "\\x"}}, 3},
        {"a key typed before it", {{0, "x"}, {40, xterm}}, 4},
        {"not understood: nothing after $r", {{0, "\x1bP0$r\x1b\\x"}}, -1},
        {"no shape number", {{0, "\x1bP1$r q\x1b\\x"}}, -1},
        {"a shape past 6", {{0, "\x1bP1$r7 q\x1b\\x"}}, -1},
        {"two digits", {{0, "\x1bP1$r12 q\x1b\\x"}}, -1},
        {"another setting's answer", {{0, "\x1bP1$r0m\x1b\\x"}}, -1},
        {"a validity digit of 2", {{0, "\x1bP2$r4 q\x1b\\x"}}, -1},
        {"padded past the capture", {{0, "\x1bP1$r4 q" + std::string(40, ' ') + "\x1b\\x"}}, -1},
        {"cut short by a key's sequence", {{0, "\x1bP1$r4 q\x1b[Ax"}}, -1, {0, 72, 'x'}},
        {"stalled", {{0, "\x1bP1$r4 q"}, {200, "x"}}, -1},
        {"a stalled string does not join the next", {{0, "\x1bP1$r"}, {200, "\x1bP4 q\x1b\\x"}}, -1},
    };
    for (const ShapeCase& c : cases) {
        KeyDecoder d(100, true);
        const Codes keys = decode(d, c.chunks);
        EXPECT_EQ(d.take_cursor_style(), c.style) << c.name;
        EXPECT_EQ(d.take_cursor_style(), -1) << c.name << ": taken once";
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

// A cursor position report on a row past the first gives its column, and
// no key; row 1's forms are xterm's modified F3, which stay keys.
TEST(KeyDecoder, CursorPositionReports) {
    struct ReportCase {
        const char* name;
        std::vector<Chunk> chunks;
        std::vector<int> columns;
        Codes keys = {'x'};
    };
    // clang-format off
    const std::vector<ReportCase> cases = {
        {"two reports, in order", {{0, "\x1b[2;2R\x1b[2;3Rx"}}, {2, 3}},
        {"over several reads", {{0, "\x1b[25;"}, {20, "80"}, {40, "Rx"}}, {80}},
        {"row 1 with a modifier is Shift+F3", {{0, "\x1b[1;2R"}}, {}, {0, SCAN_SHIFT_F1 + 2}},
        {"row 1 without one is nothing", {{0, "\x1b[1;1Rx"}}, {}},
        {"DEC's form with ?", {{0, "\x1b[?2;5Rx"}}, {}},
        {"no column", {{0, "\x1b[2;Rx"}}, {}},
        {"a column of 0", {{0, "\x1b[2;0Rx"}}, {}},
        {"only the newest four are kept", {{0, "\x1b[2;1R\x1b[2;2R\x1b[2;3R\x1b[2;4R\x1b[2;5Rx"}}, {2, 3, 4, 5}},
    };
    // clang-format on
    for (const ReportCase& c : cases) {
        KeyDecoder d(100, true);
        EXPECT_EQ(decode(d, c.chunks), c.keys) << c.name;
        std::vector<int> columns;
        for (int col; (col = d.take_cursor_column()) >= 0;) columns.push_back(col);
        EXPECT_EQ(columns, c.columns) << c.name;
    }
}

}  // namespace
}  // namespace lanzor
