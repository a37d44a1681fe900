// The whole program driven by random keys: title, menu, digit fields, the
// dialog and its launches, the shell, the WAD picker. Whatever the keys, the
// menu must stand whole after every pass of the key loop.
//
// LANZOR_PROPERTY_SEED replays another sequence, LANZOR_PROPERTY_KEYS sets
// how many keys are typed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/screen/cp437.h"
#include "launcher/main_sequence.h"
#include "model/options.h"
#include "model/program.h"
#include "support/fixtures.h"
#include "support/forwarding.h"
#include "support/scoped_env.h"

#ifndef LANZOR_PROPERTY_KEYS
#define LANZOR_PROPERTY_KEYS 1000000
#endif

namespace lanzor::test {
namespace {

constexpr std::uint64_t kDefaultSeed = 1;

std::uint64_t from_env(const char* name, std::uint64_t fallback) {
    const char* s = std::getenv(name);
    if (!s || !*s) return fallback;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s, &end, 10);
    return *end == '\0' ? v : fallback;
}

// Thrown out of the program: the first broken property ends the test, and the
// key budget ends the last run.
struct Broken {
    std::string what;
};
struct Enough {};

enum class Where { title, menu, field, dialog, picker };
const char* name_of(Where w) {
    switch (w) {
        case Where::title: return "title";
        case Where::menu: return "menu";
        case Where::field: return "field";
        case Where::dialog: return "dialog";
        case Where::picker: return "picker";
    }
    return "?";
}

// What the program is waiting in, read off the screen the way a user would.
Where where() {
    const Screen& s = console().screen;
    if (s.at(23, 1).ch == 'L' && s.at(24, 1).ch == 'a') return Where::title;  // "Lanzor v1.2"
    if (s.at(4, 1).ch == 'W' && s.at(5, 1).ch == 'a') return Where::picker;   // "Wad Files"
    if (wherex() == 57 && wherey() == 12 && s.at(21, 12).ch == 'P') return Where::dialog;
    if (option_at(wherex(), wherey())) return Where::menu;
    return Where::field;
}

std::string shown(const std::string& bytes) {
    std::string out;
    char hex[5];
    for (unsigned char b : bytes) {
        if (b >= 0x21 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    return out;
}

// --- the keys -----------------------------------------------------------------

// The extended keys in the forms terminals send them; the decoder knows them all.
const char* const kArrows[4][4] = {
    {"\x1b[A", "\x1bOA", "\x1b[1A", "\x1b[1;2A"},  // Up; the last with Shift
    {"\x1b[B", "\x1bOB", "\x1b[1B", "\x1b[b"},     // Down
    {"\x1b[C", "\x1bOC", "\x1b[1C", "\x1bO2C"},    // Right
    {"\x1b[D", "\x1bOD", "\x1b[1D", "\x1b[1;2D"},  // Left
};
// clang-format off
const char* const kOtherExtended[] = {
    "\x1b[H", "\x1b[F", "\x1bOH", "\x1bOF", "\x1b[1~", "\x1b[2~", "\x1b[3~", "\x1b[4~",
    "\x1b[5~", "\x1b[6~", "\x1b[7~", "\x1b[8~", "\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS",
    "\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~", "\x1b[18~",
    "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E",
    // the application keypad: digits, operators, Enter
    "\x1bOp", "\x1bOq", "\x1bOu", "\x1bOy", "\x1bOj", "\x1bOm", "\x1bOM",
    // modified keys: DOS's own codes (Shift+F6 is a Y in the box, Alt+F7 an
    // n, Alt+2 a y), or none
    "\x1b[1;5A", "\x1b[25~", "\x1bO5B", "\x1bx", "\x1b[1;5D", "\x1b[17;2~", "\x1b[18;3~",
    "\x1b[Z", "\x1b" "2", "\x1b[7^", "\x1b[23~", "\x1b\x1b",
};
// clang-format on

class KeySource {
public:
    explicit KeySource(std::uint64_t seed) : rng_(seed) {
        // Codes 128-255 are typed as the UTF-8 of their glyph where the
        // decoder maps it back; the rest can only arrive as a raw byte.
        for (int c = 0; c < 256; ++c) {
            const auto ch = static_cast<std::uint8_t>(c);
            std::string utf8 = cp437::to_utf8(ch);
            typed_[c] = (c >= 0x80 && cp437::from_unicode(cp437::to_unicode(ch)) == c)
                            ? utf8
                            : std::string(1, static_cast<char>(ch));
        }
    }

    // One terminal read, for a program waiting in `w`.
    std::string read_for(Where w) {
        const int r = below(1000);
        switch (w) {
            case Where::title: return any();
            case Where::menu:
                if (r < 340) return arrow();
                if (r < 590) return " ";
                if (r < 618) return "\r";
                if (r < 622) return below(2) ? "d" : "D";
                if (r < 690) return pick(kOtherExtended);
                if (r < 730) return digit();
                if (r < 760) return burst();
                if (r < 999) return any();
                return quit_key();
            case Where::field:
                if (r < 700) return digit();
                if (r < 740) return "\r";
                if (r < 770) return below(2) ? "\x7f" : "\b";
                if (r < 800) return arrow();
                if (r < 830) return quit_key();  // not a quit here
                if (r < 860) return digit() + digit() + digit();
                return any();
            case Where::dialog:
                if (r < 200) return below(2) ? "y" : "Y";
                if (r < 450) return below(2) ? "n" : "N";
                if (r < 500) return "\r";
                if (r < 550) return quit_key();
                if (r < 600) return arrow();
                return any();
            case Where::picker:
                if (r < 200) return kArrows[1][below(4)];
                if (r < 350) return kArrows[0][below(4)];
                if (r < 500) return kArrows[2 + below(2)][below(4)];
                if (r < 700) return " ";
                if (r < 740) return "\x1b";
                if (r < 780) return pick(kOtherExtended);
                return any();
        }
        return any();
    }

    // The gap before a read: mostly more than the Esc timeout, sometimes so
    // little that the read joins bytes still held.
    long gap() { return below(12) == 0 ? below(100) : 101 + below(300); }
    // Where to cut an escape sequence into two reads, or 0 for not at all.
    size_t cut(const std::string& bytes) {
        if (bytes.size() < 2 || bytes[0] != '\x1b' || below(20) != 0) return 0;
        return 1 + static_cast<size_t>(below(static_cast<int>(bytes.size()) - 1));
    }

private:
    int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
    template <size_t N>
    const char* pick(const char* const (&from)[N]) {
        return from[below(static_cast<int>(N))];
    }

    std::string arrow() { return kArrows[below(4)][below(4)]; }
    std::string digit() { return std::string(1, static_cast<char>('0' + below(10))); }
    std::string quit_key() {
        const char* const keys[] = {"q", "Q", "\x1b"};
        return pick(keys);
    }
    // Any of the 256 codes; the quit keys far less often than the rest.
    std::string any() {
        int c = below(256);
        while ((c == 27 || c == 'q' || c == 'Q') && below(8) != 0) c = below(256);
        if (c >= 0x80 && below(4) == 0) return std::string(1, static_cast<char>(c));
        return typed_[c];
    }
    // Several menu keys in one read, as from a paste or a fast typist.
    std::string burst() {
        std::string out;
        for (int n = 2 + below(4); n > 0; --n) {
            const int r = below(4);
            out += r == 0 ? arrow() : r == 1 ? " " : r == 2 ? digit() : pick(kOtherExtended);
        }
        return out;
    }

    std::mt19937_64 rng_;
    std::string typed_[256];
};

// --- counting and checking --------------------------------------------------------

struct Counts {
    long keys = 0, reads = 0, passes = 0, runs = 0;
    long launches = 0, serial = 0, shells = 0, pickers = 0, fields = 0, dialogs = 0;
};

// The properties checked after every pass of the key loop, and what they are
// checked against.
class Checks {
public:
    // `listed`: the names on disk of the files the picker lists from the
    // fixture directory (a long one under its alias); nothing else may reach
    // a slot.
    explicit Checks(const std::set<std::string>& listed) : listed_(listed) {
        for (const Option& o : kOptions) changing_.push_back({o.x, o.y});
        for (const DigitField& f : kDigitFields)
            for (int k = 0; k < f.count; ++k) changing_.push_back({f.pos[k].x, f.pos[k].y});
    }
    // The menu has just been drawn and no key has reached it yet.
    void menu_drawn() { gettext(1, 1, 80, 25, fresh_menu_); }
    void pass();

    Counts counts;

private:
    const std::set<std::string>& listed_;
    // The menu as this run's menu() drew it (the cells it leaves blank keep the
    // colour the title ended in), to compare every cell no key may change.
    std::uint8_t fresh_menu_[kScreenBytes] = {};
    // Cells that do change: the check marks and the field positions.
    std::vector<std::pair<int, int>> changing_;
    long launches_seen_ = 0;
    std::int16_t grid_[80][80] = {};
    std::uint8_t now_[kScreenBytes] = {};
};

// A backend that types a random read whenever the script has run dry, into a
// Headless and so through the real key decoder, and remembers what it typed.
class RandomKeys final : public Forwarding {
public:
    RandomKeys(KeySource& source, Checks& checks, long budget)
        : source_(source), checks_(checks), counts_(checks.counts), budget_(budget) {}

    void start_run(Headless& inner) {
        forward_to(inner);
        at_ = 0;
        was_ = Where::title;
    }

    bool key_waiting() override {
        if (inner().script_done()) type(Where::title);
        return Forwarding::key_waiting();
    }
    int read_key() override {
        if (counts_.keys >= budget_) throw Enough{};
        const Where w = where();
        if (w != was_) {
            // The menu has just been drawn and no key has reached it yet.
            if (was_ == Where::title && w == Where::menu) checks_.menu_drawn();
            if (w == Where::field) ++counts_.fields;
            if (w == Where::dialog) ++counts_.dialogs;
            if (w == Where::picker) ++counts_.pickers;
            was_ = w;
        }
        for (;;) {
            if (inner().script_done()) type(w);
            try {
                const int k = Forwarding::read_key();
                ++counts_.keys;
                codes_.push_back(k);
                if (codes_.size() > 32) codes_.pop_front();
                return k;
            } catch (const ScriptDry&) {
                // What was typed became no key (a swallowed sequence, a stray
                // byte): type again.
            }
        }
    }
    void release_terminal() override {
        const Screen& s = console().screen;
        if (s.at(1, 1).ch == 'T' && s.at(6, 1).ch == 'E') {  // "Type EXIT to return"
            ++counts_.shells;
        } else {
            struct stat st {};
            if (::stat("lanzor.bat", &st) != 0) throw Broken{"a launch ran without lanzor.bat"};
            ++counts_.launches;
            if (::stat("lanzor2.bat", &st) == 0) ++counts_.serial;
        }
        Forwarding::release_terminal();
    }

    // The last reads typed and codes read, for replaying a failure.
    std::string history() const {
        std::string out = "last reads (time ms, waiting in, bytes):\n";
        for (const Sent& s : sent_)
            out += "  " + std::to_string(s.at) + " " + name_of(s.where) + " " + shown(s.bytes) + "\n";
        out += "last codes read:";
        for (int k : codes_) out += " " + std::to_string(k);
        return out + "\n";
    }

private:
    struct Sent {
        long at;
        Where where;
        std::string bytes;
    };

    void type(Where w) {
        const std::string bytes = source_.read_for(w);
        const size_t cut = source_.cut(bytes);
        at_ = std::max(at_, inner().now()) + source_.gap();
        if (cut) {
            send(w, bytes.substr(0, cut));
            at_ += source_.gap() % 100;  // inside the Esc timeout
            send(w, bytes.substr(cut));
        } else {
            send(w, bytes);
        }
    }
    void send(Where w, const std::string& bytes) {
        inner().type_at(at_, bytes);
        ++counts_.reads;
        sent_.push_back({at_, w, bytes});
        if (sent_.size() > 32) sent_.pop_front();
    }

    KeySource& source_;
    Checks& checks_;
    Counts& counts_;
    const long budget_;
    long at_ = 0;
    Where was_ = Where::title;
    std::deque<Sent> sent_;
    std::deque<int> codes_;
};

std::string at(const std::string& what, int x, int y) {
    return what + " at (" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// Whether a selected field's buffer holds a whole entry.
bool complete(Field field) {
    const char* b = program.field(field);
    const auto in = [](char c, char lo, char hi) { return c >= lo && c <= hi; };
    switch (field) {
        case Field::turbo:
            return in(b[0], '0', '9') && in(b[1], '0', '9') && in(b[2], '0', '9') && b[3] == '\0';
        case Field::warp: return in(b[0], '1', '3') && b[1] == ' ' && in(b[2], '1', '9') && b[3] == '\0';
        case Field::saved: return in(b[0], '0', '5') && b[1] == '\0';
        case Field::port: return in(b[0], '1', '4') && b[1] == '\0';
        case Field::dial:
            for (int k = 0; k < 7; ++k)
                if (!in(b[k], '0', '9')) return false;
            return true;
        default: return true;
    }
}

void Checks::pass() {
    ++counts.passes;
    const Screen& s = console().screen;
    if (s.win_left() != 1 || s.win_top() != 1 || s.win_right() != 80 || s.win_bottom() != 25)
        throw Broken{"the window is not the whole screen"};
    if (!option_at(wherex(), wherey())) throw Broken{at("the cursor is off the options", wherex(), wherey())};
    if (bg_of(s.attr()) != LIGHTGRAY)
        throw Broken{"text background " + std::to_string(bg_of(s.attr())) + ", not 7"};
    if (s.cursor_shape() != SOLIDCURSOR)
        throw Broken{"cursor shape " + std::to_string(s.cursor_shape()) + ", not the solid block"};

    // The grid: 0 or 1 on the option cells, 0 everywhere else.
    static constexpr std::int16_t zero[80][80] = {};
    std::memcpy(grid_, program.c, sizeof grid_);
    for (const Option& o : kOptions) {
        if (grid_[o.x][o.y] != 0 && grid_[o.x][o.y] != 1) throw Broken{at("c is neither 0 nor 1", o.x, o.y)};
        grid_[o.x][o.y] = 0;
    }
    if (std::memcmp(grid_, zero, sizeof grid_) != 0)
        for (int x = 0; x < 80; ++x)
            for (int y = 0; y < 80; ++y)
                if (grid_[x][y]) throw Broken{at("c is set off the option cells", x, y)};

    int in_group[6] = {};
    for (const Option& o : kOptions) {
        const bool on = program.c[o.x][o.y] == 1;
        if (on && o.group != Group::none && ++in_group[static_cast<int>(o.group)] > 1)
            throw Broken{std::string("two options selected in the group of ") + o.label};
        const Cell& mark = s.at(o.x, o.y);
        if (mark.ch != 0xFB || bg_of(mark.attr) != LIGHTGRAY ||
            fg_of(mark.attr) != (on ? LIGHTGREEN : LIGHTRED))
            throw Broken{std::string("the mark of ") + o.label +
                         " does not show c = " + std::to_string(on ? 1 : 0)};
        if (on && !complete(o.field))
            throw Broken{std::string(o.label) + " is selected with an incomplete entry"};
        // A selected field shows its digits white on black; any other is blank.
        if (const DigitField* f = digit_field(o.field))
            for (int k = 0; k < f->count; ++k) {
                const FieldPosition& p = f->pos[k];
                const Cell& c = s.at(p.x, p.y);
                const auto digit = static_cast<std::uint8_t>(program.field(f->field)[p.index]);
                const bool ok = on ? c.ch == digit && c.attr == make_attr(WHITE, BLACK)
                                   : c.ch == ' ' && bg_of(c.attr) == BLACK;
                if (!ok) throw Broken{at(std::string("a wrong cell in ") + o.label, p.x, p.y)};
            }
    }

    // Every other cell as the menu was drawn.
    gettext(1, 1, 80, 25, now_);
    for (auto [x, y] : changing_) {
        const size_t i = static_cast<size_t>(((y - 1) * 80 + x - 1) * 2);
        now_[i] = fresh_menu_[i];
        now_[i + 1] = fresh_menu_[i + 1];
    }
    if (std::memcmp(now_, fresh_menu_, sizeof now_) != 0)
        for (int i = 0; i < kScreenBytes; i += 2)
            if (now_[i] != fresh_menu_[i] || now_[i + 1] != fresh_menu_[i + 1])
                throw Broken{at("the menu is not as drawn", i / 2 % 80 + 1, i / 2 / 80 + 1)};

    for (int k = 1; k <= 10; ++k)
        if (std::strlen(program.slot(k)) >= 4 && !listed_.count(program.slot(k)))
            throw Broken{"WAD slot " + std::to_string(k) + " holds \"" + program.slot(k) + "\""};

    if (counts.launches != launches_seen_) {
        launches_seen_ = counts.launches;
        struct stat st {};
        if (::stat("lanzor.bat", &st) == 0 || ::stat("lanzor2.bat", &st) == 0)
            throw Broken{"a launch left its batch file behind"};
    }
}

// A fresh program state for each run, made the way every test makes one.
struct FreshRun : Fresh {
    void TestBody() override {}
    Headless& headless() { return keys; }
};

// A DOOM directory with WAD files the picker lists and some it must not;
// the command processor and the shell are /bin/true.
class Property : public Fresh {
protected:
    Property() {
        for (int k = 1; k <= 23; ++k) {
            const std::string name = "MAP" + std::to_string(100 + k).substr(1) + ".WAD";
            dir.write(name, "PWAD");
            listed.insert(name);
        }
        const std::string longest = std::string(251, 'L') + ".wad";
        for (const std::string& name :
             {std::string("doom2.wad"), std::string("Sounds.Wad"), std::string("thirteen1.wad"),
              std::string("SIGIL_v1_21.wad"), std::string("SIGIL_v1_23.wad"), longest}) {
            dir.write(name, "IWAD");
            listed.insert(name);
        }
        for (const char* name : {"notes.txt", "-dash.wad", "@resp.wad", "has space.wad"})
            dir.write(name, "PWAD");
    }
    ScratchDir dir;
    std::set<std::string> listed;
    PlainCommandEnv env_;
    ScopedEnv comspec_{"COMSPEC", "/bin/true"};  // after env_, which unsets it
    ScopedEnv shell_{"SHELL", "/bin/true"};
};

TEST_F(Property, TheMenuStandsWholeAfterEveryPassWhateverTheKeys) {
    const std::uint64_t seed = from_env("LANZOR_PROPERTY_SEED", kDefaultSeed);
    const long budget = static_cast<long>(from_env("LANZOR_PROPERTY_KEYS", LANZOR_PROPERTY_KEYS));
    std::printf("property: seed %" PRIu64 ", %ld keys\n", seed, budget);
    std::fflush(stdout);

    Checks checks(listed);
    const Counts& counts = checks.counts;
    KeySource source(seed);
    RandomKeys backend(source, checks, budget);

    std::string failure;
    while (failure.empty()) {
        FreshRun fresh;
        backend.start_run(fresh.headless());
        attach(backend);
        ++checks.counts.runs;
        try {
            EXPECT_EQ(run([&checks] { checks.pass(); }), 0);
        } catch (const Enough&) {
            break;
        } catch (const Broken& b) {
            failure = b.what;
        } catch (const ProgramExit& e) {
            failure = "the program ended with status " + std::to_string(e.status);
        }
    }
    if (!failure.empty()) {
        ADD_FAILURE() << failure << "\nseed " << seed << ", run " << counts.runs << ", pass " << counts.passes
                      << ", key " << counts.keys << " (replay: LANZOR_PROPERTY_SEED=" << seed << ")\n"
                      << backend.history();
    }
    std::printf(
        "property: %ld keys in %ld reads, %ld passes checked, %ld runs; %ld launches "
        "(%ld serial), %ld shell escapes, %ld picker openings, %ld field entries, "
        "%ld dialogs\n",
        counts.keys, counts.reads, counts.passes, counts.runs, counts.launches, counts.serial, counts.shells,
        counts.pickers, counts.fields, counts.dialogs);
    // Every deep state was reached, not just the menu.
    EXPECT_GT(counts.launches, 0);
    EXPECT_GT(counts.serial, 0);
    EXPECT_GT(counts.shells, 0);
    EXPECT_GT(counts.pickers, 0);
    EXPECT_GT(counts.fields, 0);
    EXPECT_GT(counts.dialogs, 0);
    EXPECT_GT(counts.runs, 1);
}

}  // namespace
}  // namespace lanzor::test
