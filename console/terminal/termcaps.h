#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lanzor {

// What the terminal in $TERM can do, as far as the ANSI writer and the key
// decoder care. Learned once from terminfo; curses itself is never used for
// output.
struct TermCaps {
    bool known = false;          // terminfo has an entry for it
    int colours = 8;             // 0 where the entry names no colours
    bool xterm_like = false;     // takes SGR 90-97 whatever terminfo counts
    bool linux_console = false;  // cursor shape through ESC [ ? N c
    bool reverse = true;         // rev: reverse video
    bool bold = true;            // bold
    bool cursor_style = false;   // Ss: sets the cursor's shape with DECSCUSR
    bool bce = false;            // bce: an erase fills with the current background
    bool rep = false;            // rep in ECMA-48's form: the glyph, then CSI n-1 b
    bool ech = false;            // ech as CSI n X
    // The one-step moves (cuu1, cud1, cub1, cuf1) where the entry's are
    // plain: no padding, and not a line feed, which scrolls on the last row
    // and which the tty may turn into CR LF. Empty: none such.
    std::string up, down, left, right;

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
// What read_termcaps gives for a term with no entry: the name alone.
TermCaps caps_by_name(const char* term);

// The screen goes out without colour where the entry counts fewer than 8
// colours, or where no_color (NO_COLOR's value) is set and not empty. A TERM
// with no entry here keeps its colours: that is mostly a newer emulator whose
// entry this machine lacks, and its user can still set NO_COLOR.
bool without_colour(const TermCaps& caps, const char* no_color);

// Whether an erase fills with the current background. tmux's does (since
// 2.4), though its entries say otherwise, as screen's do: so TERM=tmux*,
// and a screen* name inside tmux ($TMUX set), unless GNU screen ($STY) is
// there too, which may be the one whose name it is.
bool erases_in_background(const TermCaps& caps, const char* term, const char* tmux, const char* sty);

// The SGR number that stands for colour's distinctions without it: reverse
// video, else bold, else 0 (none to be had).
int emphasis_for(const TermCaps& caps);

// Whether to ask the terminal in term for its cursor shape: only where
// DECSCUSR is known (an xterm-like name or flag, or terminfo's Ss). Never on
// the Linux console, which has neither, nor in GNU screen (TERM=screen*),
// which hands a DCS string on to the terminal it runs in, where the query
// would show as text.
bool asks_cursor_shape(const TermCaps& caps, const char* term);

// Whether the terminal in term blinks its cursor when asked to: st never
// does (TERM=st, st-*, and Debian's stterm names).
bool blinks_cursor(const char* term);

// True when the user's locale (LC_CTYPE from the environment) is UTF-8.
bool locale_is_utf8();

// What the program learns of its terminal and locale at start.
struct Learned {
    TermCaps caps;
    bool utf8 = false;
};

// read_termcaps(term) and locale_is_utf8(), asked in a short-lived child
// process: terminfo's reader, the entry and the locale's tables then never
// take up the program's own memory. Asked here when no child can be made.
// A child that fails, or has not answered within about 2 s (an entry that is
// a FIFO), is ended and reaped, and the terminal is taken for one with no
// entry; the locale, which the child asks first, is kept if it answered.
// The child never outlives the program.
Learned learn_apart(const char* term);

// The byte form in which the child hands its findings on.
std::string encode(const Learned& learned);
bool decode(std::string_view bytes, Learned& learned);

}  // namespace lanzor
