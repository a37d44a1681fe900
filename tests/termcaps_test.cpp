// What the terminal in TERM is taken to be: colour or none, the attribute
// that stands for colour without it, whether its cursor shape is asked for.
// Read from the machine's own terminfo (the entries of ncurses-base).
#include "console/terminal/termcaps.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(without_colour(caps, c.no_color), c.mono) << c.term << " NO_COLOR=" << (c.no_color ? c.no_color : "(unset)");
        EXPECT_EQ(emphasis_for(caps), c.emphasis) << c.term;
        EXPECT_EQ(asks_cursor_shape(caps, c.term), c.asks) << c.term;
    }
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

}  // namespace
}  // namespace lanzor
