/*
 * Builds a TermCaps from the terminal's name and its terminfo entry, and tests the locale's
 * character set. The name is judged first, so its flags hold even when the lookup fails; terminfo
 * then adds the colour count, the XT flag and the key sequences.
 */
#include "termcaps.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string_view>

#include "key_decoder.h"

// term.h defines macros named like ordinary words (lines, columns, bell), so
// it comes last and only here.
#include <term.h>

namespace lanzor {

namespace {

// substr stops at the end of name, so a name shorter than a prefix does not match it.
bool starts_with_any(std::string_view name, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view p : prefixes)
        if (name.substr(0, p.size()) == p) return true;
    return false;
}

struct KeyCap {
    const char* cap;
    std::uint8_t code;
    bool extended;
};

constexpr KeyCap kKeyCaps[] = {
    {"kcuu1", SCAN_UP, true},    {"kcud1", SCAN_DOWN, true},  {"kcub1", SCAN_LEFT, true},
    {"kcuf1", SCAN_RIGHT, true}, {"khome", SCAN_HOME, true},  {"kend", SCAN_END, true},
    {"kpp", SCAN_PGUP, true},    {"knp", SCAN_PGDN, true},    {"kich1", SCAN_INS, true},
    {"kdch1", SCAN_DEL, true},   {"kf1", SCAN_F1, true},      {"kf2", SCAN_F2, true},
    {"kf3", SCAN_F3, true},      {"kf4", SCAN_F4, true},      {"kf5", SCAN_F5, true},
    {"kf6", SCAN_F6, true},      {"kf7", SCAN_F7, true},      {"kf8", SCAN_F8, true},
    {"kf9", SCAN_F9, true},      {"kf10", SCAN_F10, true},    {"kent", 13, false},
};

}  // namespace

TermCaps read_termcaps(const char* term) {
    TermCaps caps;
    const std::string_view name = term ? term : "";
    caps.linux_console = starts_with_any(name, {"linux"});
    // Terminals that take the aixterm bright colours even where their
    // terminfo entry counts only 8.
    caps.xterm_like = starts_with_any(name, {"xterm", "tmux", "screen", "rxvt", "vte", "gnome",
                                             "konsole", "alacritty", "kitty", "foot", "st-",
                                             "iterm", "putty", "wezterm"});
    if (name.empty()) return caps;

    int err = 0;
    // With err given, setupterm returns on failure instead of printing a message and exiting.
    if (setupterm(term, STDOUT_FILENO, &err) != 0) return caps;  // no such entry
    // tigetnum gives a negative number for a missing capability, which leaves the default of 8.
    if (const int n = tigetnum("colors"); n > 0) caps.colours = n;
    if (tigetflag("XT") > 0) caps.xterm_like = true;
    for (const KeyCap& k : kKeyCaps) {
        // tigetstr gives null for an absent capability and -1 for a name that is not a string
        // capability; neither may be read as text.
        const char* s = tigetstr(k.cap);
        if (s && s != reinterpret_cast<const char*>(-1) && *s)
            caps.keys.push_back({s, k.code, k.extended});
    }
    // The key sequences were copied into std::string above, so the entry can be freed.
    del_curterm(cur_term);
    return caps;
}

bool locale_is_utf8() {
    // Must come first: nl_langinfo reports on the locale now in force, which is "C" until the
    // program sets one.
    std::setlocale(LC_CTYPE, "");
    const char* set = nl_langinfo(CODESET);
    return set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

}  // namespace lanzor
