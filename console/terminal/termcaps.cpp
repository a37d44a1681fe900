#include "console/terminal/termcaps.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

#include "console/terminal/key_decoder.h"

// term.h defines macros named like ordinary words (lines, columns, bell), so
// it comes last and only here. Only its declarations are used: libtinfo is
// opened where terminfo is read, in learn_apart's child, so the program
// itself never maps it.
#include <term.h>

namespace lanzor {

namespace {

struct Terminfo {
    decltype(&::setupterm) setupterm;
    decltype(&::tigetstr) tigetstr;
    decltype(&::tigetnum) tigetnum;
    decltype(&::tigetflag) tigetflag;
    decltype(&::del_curterm) del_curterm;
    TERMINAL** cur_term;
};

// libtinfo, opened once; nullptr when it cannot be, and every terminal is
// then one terminfo does not know.
const Terminfo* terminfo() {
    static const Terminfo* const loaded = []() -> const Terminfo* {
        static Terminfo t;
        for (const char* name : {"libtinfo.so.6", "libtinfo.so", "libncursesw.so.6"}) {
            void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (!lib) continue;
            const auto get = [lib](auto& into, const char* symbol) {
                into = reinterpret_cast<std::remove_reference_t<decltype(into)>>(::dlsym(lib, symbol));
                return into != nullptr;
            };
            if (get(t.setupterm, "setupterm") && get(t.tigetstr, "tigetstr") && get(t.tigetnum, "tigetnum") &&
                get(t.tigetflag, "tigetflag") && get(t.del_curterm, "del_curterm") &&
                get(t.cur_term, "cur_term"))
                return &t;
            ::dlclose(lib);
        }
        return nullptr;
    }();
    return loaded;
}

// The entry set up last.
const char* tigetstr(const char* cap) { return terminfo()->tigetstr(cap); }
int tigetnum(const char* cap) { return terminfo()->tigetnum(cap); }
int tigetflag(const char* cap) { return terminfo()->tigetflag(cap); }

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
    {"kcuu1", SCAN_UP, true},       {"kcud1", SCAN_DOWN, true}, {"kcub1", SCAN_LEFT, true},
    {"kcuf1", SCAN_RIGHT, true},    {"khome", SCAN_HOME, true}, {"kend", SCAN_END, true},
    {"kpp", SCAN_PGUP, true},       {"knp", SCAN_PGDN, true},   {"kich1", SCAN_INS, true},
    {"kdch1", SCAN_DEL, true},      {"kf1", SCAN_F1, true},     {"kf2", SCAN_F2, true},
    {"kf3", SCAN_F3, true},         {"kf4", SCAN_F4, true},     {"kf5", SCAN_F5, true},
    {"kf6", SCAN_F6, true},         {"kf7", SCAN_F7, true},     {"kf8", SCAN_F8, true},
    {"kf9", SCAN_F9, true},         {"kf10", SCAN_F10, true},   {"kent", 13, false},
    {"kcbt", SCAN_SHIFT_TAB, true}, {"kri", SCAN_UP, true},     {"kind", SCAN_DOWN, true},
};

// A string capability of the entry set up last.
bool has_string(const char* cap) {
    const char* s = tigetstr(cap);
    return s && s != reinterpret_cast<const char*>(-1) && *s;
}

// The grey keys under the names of the modified forms: kLFT is Shift+Left,
// kLFT5 Ctrl+Left, the digit being xterm's modifier parameter.
constexpr struct {
    const char* name;
    std::uint8_t scan;
} kGreyKeys[] = {
    {"UP", SCAN_UP},   {"DN", SCAN_DOWN},  {"LFT", SCAN_LEFT}, {"RIT", SCAN_RIGHT}, {"HOM", SCAN_HOME},
    {"END", SCAN_END}, {"PRV", SCAN_PGUP}, {"NXT", SCAN_PGDN}, {"IC", SCAN_INS},    {"DC", SCAN_DEL},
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

void put_number(std::string& out, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
}

void put_text(std::string& out, std::string_view s) {
    put_number(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

// Reads what put_number and put_text wrote, failing once the bytes run out.
struct Reader {
    std::string_view in;
    bool ok = true;

    std::uint32_t number() {
        if (in.size() < 4) return ok = false, 0;
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= std::uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
        in.remove_prefix(4);
        return n;
    }
    bool flag() { return number() != 0; }
    std::string text() {
        const std::uint32_t n = number();
        if (!ok || in.size() < n) return ok = false, std::string();
        std::string s(in.substr(0, n));
        in.remove_prefix(n);
        return s;
    }
};

}  // namespace

std::string encode(const Learned& learned) {
    const TermCaps& c = learned.caps;
    std::string out;
    for (bool b : {learned.utf8, c.known, c.xterm_like, c.linux_console, c.reverse, c.bold, c.cursor_style,
                   c.bce, c.rep, c.ech})
        put_number(out, b);
    put_number(out, static_cast<std::uint32_t>(c.colours));
    for (const std::string* move : {&c.up, &c.down, &c.left, &c.right}) put_text(out, *move);
    put_number(out, static_cast<std::uint32_t>(c.keys.size()));
    for (const TermCaps::Key& k : c.keys) {
        put_text(out, k.seq);
        put_number(out, k.code);
        put_number(out, k.extended);
    }
    return out;
}

bool decode(std::string_view bytes, Learned& learned) {
    Reader r{bytes};
    Learned l;
    TermCaps& c = l.caps;
    for (bool* b : {&l.utf8, &c.known, &c.xterm_like, &c.linux_console, &c.reverse, &c.bold, &c.cursor_style,
                    &c.bce, &c.rep, &c.ech})
        *b = r.flag();
    c.colours = static_cast<int>(std::min<std::uint32_t>(r.number(), 1 << 24));
    for (std::string* move : {&c.up, &c.down, &c.left, &c.right}) *move = r.text();
    const std::uint32_t keys = r.number();
    for (std::uint32_t i = 0; r.ok && i < keys; ++i) {
        TermCaps::Key k;
        k.seq = r.text();
        k.code = static_cast<std::uint8_t>(r.number());
        k.extended = r.flag();
        c.keys.push_back(std::move(k));
    }
    if (!r.ok || !r.in.empty()) return false;
    learned = std::move(l);
    return true;
}

namespace {

// How long the child may take. An entry that never opens (a FIFO) or a file
// system that never answers would otherwise hold the start for good.
constexpr int kLearnMs = 2000;

long long now_ms() {
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1'000'000;
}

bool write_all(int fd, std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// What the child sent before EOF, or before the time ran out (false).
bool read_in_time(int fd, std::string& bytes) {
    const long long deadline = now_ms() + kLearnMs;
    for (;;) {
        const long long left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

Learned learn_apart(const char* term) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {read_termcaps(term), locale_is_utf8()};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {read_termcaps(term), locale_is_utf8()};
    }
    if (pid == 0) {
        // Nor does it outlive a program ended while it waits.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        ::close(fds[0]);
        // The locale goes first, in a byte of its own: it is known even when
        // the terminfo read never ends.
        const bool utf8 = locale_is_utf8();
        if (!write_all(fds[1], std::string(1, utf8 ? '1' : '0'))) ::_exit(1);
        ::_exit(write_all(fds[1], encode({read_termcaps(term), utf8})) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string bytes;
    const bool whole = read_in_time(fds[0], bytes);
    ::close(fds[0]);
    if (!whole) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    Learned learned;
    if (whole && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !bytes.empty() &&
        decode(std::string_view(bytes).substr(1), learned))
        return learned;
    // Whatever stopped the child would stop the program too: terminfo is not
    // read here. The terminal is one with no entry.
    return {caps_by_name(term), !bytes.empty() && bytes[0] == '1'};
}

TermCaps caps_by_name(const char* term) {
    TermCaps caps;
    const std::string_view name = term ? term : "";
    caps.linux_console = starts_with_any(name, {"linux"});
    // Terminals that take the aixterm bright colours even where their
    // terminfo entry counts only 8.
    caps.xterm_like =
        starts_with_any(name, {"xterm", "tmux", "screen", "rxvt", "vte", "gnome", "konsole", "alacritty",
                               "kitty", "foot", "st-", "iterm", "putty", "wezterm"});
    return caps;
}

TermCaps read_termcaps(const char* term) {
    TermCaps caps = caps_by_name(term);
    if (!term || !*term) return caps;

    const Terminfo* const ti = terminfo();
    int err = 0;
    if (!ti || ti->setupterm(term, STDOUT_FILENO, &err) != 0) return caps;  // no such entry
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
    ti->del_curterm(*ti->cur_term);
    return caps;
}

bool without_colour(const TermCaps& caps, const char* no_color) {
    return (no_color && *no_color) || (caps.known && caps.colours < 8);
}

bool erases_in_background(const TermCaps& caps, const char* term, const char* tmux, const char* sty) {
    const std::string_view name = term ? term : "";
    if (caps.bce || starts_with_any(name, {"tmux"})) return true;
    return starts_with_any(name, {"screen"}) && tmux && *tmux && !(sty && *sty);
}

int emphasis_for(const TermCaps& caps) { return caps.reverse ? 7 : caps.bold ? 1 : 0; }

bool asks_cursor_shape(const TermCaps& caps, const char* term) {
    if (caps.linux_console || starts_with_any(term ? term : "", {"screen"})) return false;
    return caps.xterm_like || caps.cursor_style;
}

bool blinks_cursor(const char* term) {
    const std::string_view name = term ? term : "";
    return !(name == "st" || starts_with_any(name, {"st-", "stterm"}));
}

bool locale_is_utf8() {
    std::setlocale(LC_CTYPE, "");
    const char* set = nl_langinfo(CODESET);
    return set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

}  // namespace lanzor
