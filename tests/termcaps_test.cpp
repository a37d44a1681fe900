// What the terminal in TERM is taken to be: colour or none, the attribute
// that stands for colour without it, whether its cursor shape is asked for.
// Read from the machine's own terminfo (the entries of ncurses-base).
#include "console/terminal/termcaps.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "support/fixtures.h"
#include "support/scoped_env.h"

namespace lanzor {
namespace {

TEST(TermCaps, ColourEmphasisAndTheCursorQueryByTerminal) {
    struct Case {
        const char* term;
        const char* no_color;
        bool mono;
        int emphasis;
        bool asks;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, false, 7, true},
        {"xterm-256color", "1", true, 7, true},
        {"xterm-256color", "", false, 7, true},  // set but empty: no request
        {"xterm", nullptr, false, 7, true},
        {"tmux-256color", nullptr, false, 7, true},
        {"screen", nullptr, false, 7, false},  // GNU screen would show the query
        {"linux", nullptr, false, 7, false},
        {"vt100", nullptr, true, 7, false},
        {"vt220", nullptr, true, 7, false},
        {"xterm-mono", nullptr, true, 7, true},
        {"dumb", nullptr, true, 0, false},
        {"no-such-terminal", nullptr, false, 7, false},  // no entry: colours kept
        {"no-such-terminal", "yes", true, 7, false},
        {"xterm-unknown-here", nullptr, false, 7, true},  // no entry, xterm by name
    };
    for (const Case& c : cases) {
        const TermCaps caps = read_termcaps(c.term);
        EXPECT_EQ(without_colour(caps, c.no_color), c.mono)
            << c.term << " NO_COLOR=" << (c.no_color ? c.no_color : "(unset)");
        EXPECT_EQ(emphasis_for(caps), c.emphasis) << c.term;
        EXPECT_EQ(asks_cursor_shape(caps, c.term), c.asks) << c.term;
    }
    // st never blinks its cursor, by its name whether or not terminfo has it.
    for (const char* term : {"st", "st-256color", "st-meta", "stterm-256color"})
        EXPECT_FALSE(blinks_cursor(term)) << term;
    for (const char* term : {"xterm-256color", "screen", "stupid-terminal", "rxvt-unicode-256color", ""})
        EXPECT_TRUE(blinks_cursor(term)) << term;
    EXPECT_TRUE(blinks_cursor(nullptr));
    // An entry with reverse video's string missing but bold's: bold.
    TermCaps bold_only;
    bold_only.reverse = false;
    EXPECT_EQ(emphasis_for(bold_only), 1);
}

// What the writer may send beyond a VT100's forms. The one-step moves are
// the entry's where plain; a line feed (cud1 nearly everywhere) scrolls on
// the last row and may reach the terminal as CR LF, and vt100's are padded.
TEST(TermCaps, ErasesRepeatsAndMovesByTerminal) {
    struct Case {
        const char* term;
        bool bce, rep, ech;
        const char *up, *down, *left, *right;
    };
    const Case cases[] = {
        {"xterm-256color", true, true, true, "\x1b[A", "", "\b", "\x1b[C"},
        {"tmux-256color", false, false, false, "\x1bM", "", "\b", "\x1b[C"},
        {"screen", false, false, false, "\x1bM", "", "\b", "\x1b[C"},
        {"linux", true, false, true, "\x1b[A", "", "\b", "\x1b[C"},
        {"vt100", false, false, false, "", "", "\b", ""},
        {"no-such-terminal", false, false, false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        const TermCaps caps = read_termcaps(c.term);
        EXPECT_EQ(caps.bce, c.bce) << c.term;
        EXPECT_EQ(caps.rep, c.rep) << c.term;
        EXPECT_EQ(caps.ech, c.ech) << c.term;
        EXPECT_EQ(caps.up, c.up) << c.term;
        EXPECT_EQ(caps.down, c.down) << c.term;
        EXPECT_EQ(caps.left, c.left) << c.term;
        EXPECT_EQ(caps.right, c.right) << c.term;
    }
}

// tmux fills an erase with the current background whatever its entry says;
// GNU screen does not, and a screen name may be either.
TEST(TermCaps, ErasesInTheBackgroundByTerminal) {
    struct Case {
        const char* term;
        const char *tmux, *sty;
        bool fills;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, nullptr, true},  // its entry's bce
        {"tmux-256color", nullptr, nullptr, true},
        {"tmux", nullptr, nullptr, true},
        {"screen-256color", nullptr, nullptr, false},
        {"screen-256color", "/tmp/tmux-0/default,1,0", nullptr, true},
        {"screen", "/tmp/tmux-0/default,1,0", "1.pts-0.host", false},  // GNU screen may be nearer
        {"screen", "", nullptr, false},
        {"vt100", "/tmp/tmux-0/default,1,0", nullptr, false},
        {"linux", nullptr, nullptr, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(erases_in_background(read_termcaps(c.term), c.term, c.tmux, c.sty), c.fills)
            << c.term << " TMUX=" << (c.tmux ? c.tmux : "(unset)") << " STY=" << (c.sty ? c.sty : "(unset)");
}

// The child's findings reach the program whole: the same as reading them
// here, for entries with and without keys and moves; bytes cut short or
// with more after them are refused.
TEST(TermCaps, LearnedApartIsLearnedWhole) {
    for (const char* term : {"xterm-256color", "tmux-256color", "linux", "vt100", "no-such-terminal"}) {
        SCOPED_TRACE(term);
        const Learned apart = learn_apart(term);
        const TermCaps here = read_termcaps(term);
        EXPECT_EQ(apart.utf8, locale_is_utf8());
        EXPECT_EQ(encode(apart), encode({here, apart.utf8}));
        EXPECT_EQ(apart.caps.keys.size(), here.keys.size());
        EXPECT_EQ(apart.caps.colours, here.colours);
    }
    const std::string bytes = encode({read_termcaps("xterm-256color"), true});
    Learned back;
    ASSERT_TRUE(decode(bytes, back));
    EXPECT_EQ(encode(back), bytes);
    EXPECT_FALSE(decode(bytes.substr(0, bytes.size() - 1), back));
    EXPECT_FALSE(decode(bytes + "x", back));
    EXPECT_FALSE(decode("", back));
}

// An entry that never opens, a FIFO, holds the child: it is given up after
// about 2 s, ended and reaped, and the terminal is one with no entry, its
// name alone deciding; the locale's answer, asked first, is kept. Nothing
// reads terminfo here (that would hang in turn: the alarm ends the test).
TEST(TermCaps, AnEntryThatNeverOpensIsGivenUpAfterTwoSeconds) {
    test::ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "x");
    ASSERT_EQ(::mkfifo((dir.path() / "x" / "xterm-fifo").c_str(), 0644), 0);
    const test::ScopedEnv terminfo("TERMINFO", dir.path().string());
    const bool utf8 = locale_is_utf8();

    ::alarm(10);
    const auto start = std::chrono::steady_clock::now();
    const Learned learned = learn_apart("xterm-fifo");
    const auto took = std::chrono::steady_clock::now() - start;
    ::alarm(0);

    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_FALSE(learned.caps.known);
    EXPECT_TRUE(learned.caps.xterm_like) << "from the name";
    EXPECT_TRUE(learned.caps.keys.empty());
    EXPECT_EQ(learned.utf8, utf8);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the child is reaped";
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace lanzor
