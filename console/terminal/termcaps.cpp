#include "termcaps.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

#include "key_decoder.h"

// term.h defines macros named like ordinary words (lines, columns, bell), so
// it comes last and only here.
#include <term.h>

namespace lanzor {

namespace {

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
    {"kcbt", SCAN_SHIFT_TAB, true},  {"kri", SCAN_UP, true},  {"kind", SCAN_DOWN, true},
};

// A string capability of the entry set up last.
bool has_string(const char* cap) {
    const char* s = tigetstr(cap);
    return s && s != reinterpret_cast<const char*>(-1) && *s;
}

// The grey keys under the names of the modified forms: kLFT is Shift+Left,
// kLFT5 Ctrl+Left, the digit being xterm's modifier parameter.
constexpr struct { const char* name; std::uint8_t scan; } kGreyKeys[] = {
    {"UP", SCAN_UP},   {"DN", SCAN_DOWN}, {"LFT", SCAN_LEFT}, {"RIT", SCAN_RIGHT}, {"HOM", SCAN_HOME},
    {"END", SCAN_END}, {"PRV", SCAN_PGUP}, {"NXT", SCAN_PGDN}, {"IC", SCAN_INS},   {"DC", SCAN_DEL},
};

// Where kf13 and up stand for F1-F10 with modifiers. xterm's entries count in
// blocks of twelve from kf13: Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift; their
// kf13 carries the modifier parameter. The VT220's F13-F20 (rxvt, the Linux
// console) are Shift+F3 to Shift+F10; its Shift+F1 and F2 are F11 and F12.
void add_modified_fkeys(std::vector<TermCaps::Key>& keys) {
    if (!has_string("kf13")) return;
    const bool xterm_blocks = std::strchr(tigetstr("kf13"), ';') != nullptr;
    for (int n = 13; n <= 63; ++n) {
        int scan = 0, modifier = 0;
        if (xterm_blocks) {
            constexpr int kModifiers[] = {2, 5, 6, 3, 4};
            const int key = (n - 1) % 12, block = (n - 13) / 12;
            if (key >= 10) continue;  // F11 and F12: no key
            scan = SCAN_F1 + key;
            modifier = kModifiers[block];
        } else if (n <= 20) {
            scan = SCAN_F3 + (n - 13);
            modifier = 2;
        } else {
            break;
        }
        const std::string cap = "kf" + std::to_string(n);
        if (has_string(cap.c_str()))
            keys.push_back(
                {tigetstr(cap.c_str()), modified_scan(static_cast<std::uint8_t>(scan), modifier), true});
    }
}

// A one-step move of the entry set up last, if it is plain.
std::string plain_move(const char* cap) {
    if (!has_string(cap)) return "";
    const std::string s = tigetstr(cap);
    if (s == "\n" || s.size() > 4 || s.find("$<") != std::string::npos || s.find('%') != std::string::npos)
        return "";
    return s;
}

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
    if (setupterm(term, STDOUT_FILENO, &err) != 0) return caps;  // no such entry
    caps.known = true;
    caps.colours = std::max(tigetnum("colors"), 0);
    if (tigetflag("XT") > 0) caps.xterm_like = true;
    caps.reverse = has_string("rev");
    caps.bold = has_string("bold");
    caps.cursor_style = has_string("Ss");
    caps.bce = tigetflag("bce") > 0;
    // Only the forms the writer sends; a padded one is not used.
    caps.rep = has_string("rep") && std::string_view(tigetstr("rep")) == "%p1%c\x1b[%p2%{1}%-%db";
    caps.ech = has_string("ech") && std::string_view(tigetstr("ech")) == "\x1b[%p1%dX";
    caps.up = plain_move("cuu1");
    caps.down = plain_move("cud1");
    caps.left = plain_move("cub1");
    caps.right = plain_move("cuf1");
    for (const KeyCap& k : kKeyCaps)
        if (has_string(k.cap)) caps.keys.push_back({tigetstr(k.cap), k.code, k.extended});
    // Extended names, which ncurses reads from the entry too. A combination
    // DOS lacked (Ctrl+Up) is left to the decoder, which swallows it.
    for (const auto& g : kGreyKeys)
        for (int modifier = 2; modifier <= 8; ++modifier) {
            const std::string cap =
                std::string("k") + g.name + (modifier == 2 ? "" : std::to_string(modifier));
            if (!has_string(cap.c_str())) continue;
            if (const std::uint8_t code = modified_scan(g.scan, modifier))
                caps.keys.push_back({tigetstr(cap.c_str()), code, true});
        }
    add_modified_fkeys(caps.keys);
    del_curterm(cur_term);
    return caps;
}

bool without_colour(const TermCaps& caps, const char* no_color) {
    return (no_color && *no_color) || (caps.known && caps.colours < 8);
}

int emphasis_for(const TermCaps& caps) { return caps.reverse ? 7 : caps.bold ? 1 : 0; }

bool asks_cursor_shape(const TermCaps& caps, const char* term) {
    if (caps.linux_console || starts_with_any(term ? term : "", {"screen"})) return false;
    return caps.xterm_like || caps.cursor_style;
}

bool locale_is_utf8() {
    std::setlocale(LC_CTYPE, "");
    const char* set = nl_langinfo(CODESET);
    return set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

}  // namespace lanzor
