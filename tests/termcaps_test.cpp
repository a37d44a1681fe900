// What the terminal in TERM is taken to be: colour or none, the attribute
// that stands for colour without it, whether its cursor shape is asked for.
// Read from the machine's own terminfo (the entries of ncurses-base).
#include "console/termcaps.h"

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

}  // namespace
}  // namespace lanzor
