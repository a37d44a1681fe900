#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lanzor {

// What the terminal in $TERM can do, as far as the ANSI writer and the key
// decoder care. Learned once from terminfo; curses itself is never used for
// output.
struct TermCaps {
    int colours = 8;
    bool xterm_like = false;     // takes SGR 90-97 whatever terminfo counts
    bool linux_console = false;  // cursor shape through ESC [ ? N c

    // The terminal's own sequences for the keys the program reads.
    struct Key {
        std::string seq;
        std::uint8_t code;  // a scan code when extended, else the key code
        bool extended;
    };
    std::vector<Key> keys;
};

// Looks term up in terminfo (an unknown terminal keeps the defaults, with
// the name alone deciding xterm_like and linux_console).
TermCaps read_termcaps(const char* term);

// True when the user's locale (LC_CTYPE from the environment) is UTF-8.
bool locale_is_utf8();

}  // namespace lanzor
