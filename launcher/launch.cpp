#include "launch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "model/options.h"

namespace lanzor {

namespace {

struct At { int x, y; };

// The order the game's parameters are written in. It is not the screen's:
// Development Mode comes before No Blit / No Draw, Deathmatch v2.0 before
// Deathmatch. External Wad is last and handled on its own.
constexpr At kParmOrder[17] = {
    {6, 4},  {6, 5},  {6, 6},  {44, 4}, {44, 5},  {44, 6},  {44, 7},  {44, 8},  {6, 15},
    {6, 16}, {6, 19}, {6, 18}, {6, 20}, {6, 17},  {6, 22},  {44, 22}, {44, 21},
};

constexpr At kComPort{44, 16}, kWaitForCall{44, 17}, kDial{44, 18}, kAllReady{44, 19};
constexpr At kExternalWad{6, 21};

bool on(const Program& p, At cell) { return p.c[cell.x][cell.y] == 1; }

// The longest text the builder can make: the leading blank, every option of
// the order with its field full, " -file " and ten slots full, one blank
// between two names, and the end mark.
constexpr size_t longest_doomparms() {
    size_t n = 1;
    for (At cell : kParmOrder) {
        const Option* o = option_at(cell.x, cell.y);
        n += std::char_traits<char>::length(o->parm);
        switch (o->field) {
            case Field::turbo: n += 1 + sizeof Program::turbo - 1; break;  // " " and the digits
            case Field::warp: n += sizeof Program::warp - 1; break;
            case Field::saved: n += sizeof Program::saved - 1; break;
            default: break;
        }
    }
    n += std::char_traits<char>::length(option_at(kExternalWad.x, kExternalWad.y)->parm);
    n += kSlots * (kSlotSize - 1) + kSlots - 1;
    return n + 1;
}
static_assert(longest_doomparms() <= sizeof Launch::doomparms,
              "doomparms cannot hold every option and ten of the longest names");

// Bounded as well, though the buffer holds the longest text there can be.
template <size_t N>
void append(char (&to)[N], const char* text) {
    size_t n = std::strlen(to);
    while (*text && n + 1 < N) to[n++] = *text++;
    to[n] = '\0';
}

// The text a field's option appends after its parameter: its digits.
const char* field_text(const Program& p, At cell) {
    const char* digits = p.field(option_at(cell.x, cell.y)->field);
    return digits ? digits : "";
}

void build_modem(const Program& p, Launch& l) {
    std::memcpy(l.num, p.dial, 7);
    l.num[7] = '\0';
    if (serial_play(p)) std::strcpy(l.modem, "sersetup");
    if (on(p, kDial)) {
        append(l.modem, " -dial ");
        append(l.modem, l.num);
    }
    if (on(p, kWaitForCall)) append(l.modem, " -answer");
}

void build_doomparms(const Program& p, Launch& l) {
    for (At cell : kParmOrder) {
        if (!on(p, cell)) continue;
        append(l.doomparms, option_at(cell.x, cell.y)->parm);
        if (cell.x == 6 && cell.y == 17) append(l.doomparms, " ");
        append(l.doomparms, field_text(p, cell));
    }
    if (!on(p, kExternalWad)) return;
    bool first = true;
    for (int k = 1; k <= kSlots; ++k) {
        const char* name = p.slot(k);
        // An empty slot holds a single blank.
        if (std::strlen(name) <= 1) continue;
        append(l.doomparms, first ? " -file " : " ");
        append(l.doomparms, name);
        first = false;
    }
}

void finish_modem(const Program& p, Launch& l) {
    if (on(p, kComPort)) {
        append(l.modem, " -com");
        append(l.modem, p.port);
    } else if (on(p, kAllReady)) {
        append(l.modem, " -com1");
    }
    if (serial_play(p)) append(l.modem, " @lanzor.bat");
}

// --- what the builder could have written: the text taken apart into the
// choices that would make it, and those built again. Only a text that the
// builder itself makes from them is taken for one of its own.

// The length of a field's entry as the menu leaves it when complete.
size_t entry_length(Field f) {
    const DigitField* d = digit_field(f);
    int n = 0;
    for (int k = 0; k < d->count; ++k) n = std::max(n, d->pos[k].index + 1);
    return static_cast<size_t>(n);
}

// Whether text begins with a complete entry of f: each position's digit in
// its range, and a blank where no position is (Warp's, between its digits).
bool entry_at(Field f, std::string_view text) {
    const DigitField* d = digit_field(f);
    const size_t n = entry_length(f);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        const FieldPosition* at = nullptr;
        for (int k = 0; k < d->count; ++k)
            if (static_cast<size_t>(d->pos[k].index) == i) at = &d->pos[k];
        if (at ? (text[i] < at->low || text[i] > at->high) : text[i] != ' ') return false;
    }
    return true;
}

// Some complete entry of f, to learn where the builder puts one.
std::string stand_in(Field f) {
    const DigitField* d = digit_field(f);
    std::string s(entry_length(f), ' ');
    for (int k = 0; k < d->count; ++k) s[static_cast<size_t>(d->pos[k].index)] = d->pos[k].low;
    return s;
}

// Fills field f of p from the text where the builder, with f's option
// selected, writes f's entry (the last of its kind so far), if a complete
// one stands there.
void entry_from(Program& p, Field f, std::string_view text, std::string_view (*built)(const Launch&)) {
    char* digits = p.field(f);
    const std::string in = stand_in(f);
    std::memcpy(digits, in.data(), in.size());
    const Launch l = build_launch(p);
    const size_t at = built(l).rfind(in);
    if (at != std::string_view::npos && at <= text.size() && entry_at(f, text.substr(at)))
        std::memcpy(digits, text.data() + at, in.size());
}

std::string_view doomparms_of(const Launch& l) { return l.doomparms; }
std::string_view modem_of(const Launch& l) { return l.modem; }

// A name a WAD slot can hold: of more than one character (the builder skips
// the rest), printable, with no blank and no '/'.
bool slot_name(std::string_view name) {
    if (name.size() < 2 || name.size() >= static_cast<size_t>(kSlotSize)) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F && c != '/'; });
}

}  // namespace

bool could_have_built_doomparms(std::string_view text) {
    const auto p = std::make_unique<Program>();
    // The options in the builder's order, each one kept where the text goes
    // on with what the builder writes for it.
    for (At cell : kParmOrder) {
        const Option* o = option_at(cell.x, cell.y);
        p->c[cell.x][cell.y] = 1;
        if (o->field != Field::none) entry_from(*p, o->field, text, doomparms_of);
        if (!text.starts_with(build_launch(*p).doomparms)) p->c[cell.x][cell.y] = 0;
    }
    const std::string chosen = build_launch(*p).doomparms;
    if (!text.starts_with(chosen)) return false;
    // The WAD list: the rest, after what the builder puts before the names.
    if (text.size() > chosen.size()) {
        p->c[kExternalWad.x][kExternalWad.y] = 1;
        std::strcpy(p->slot(1), "xx");
        const std::string with_one = build_launch(*p).doomparms;
        const std::string_view lead =
            std::string_view(with_one).substr(chosen.size(), with_one.size() - chosen.size() - 2);
        std::string_view names = text.substr(chosen.size());
        if (!names.starts_with(lead)) return false;
        names.remove_prefix(lead.size());
        for (int k = 1;; ++k) {
            const std::string_view name = names.substr(0, names.find(' '));
            if (k > kSlots || !slot_name(name)) return false;
            std::memcpy(p->slot(k), name.data(), name.size());
            p->slot(k)[name.size()] = '\0';
            if (name.size() == names.size()) break;
            names.remove_prefix(name.size() + 1);
        }
    }
    return build_launch(*p).doomparms == text;
}

bool could_have_built_modem(std::string_view text) {
    const auto p = std::make_unique<Program>();
    // Each set of serial modes, with and without Com Port and each port it
    // takes, the Dial number read from where the builder puts it.
    const Field port = option_at(kComPort.x, kComPort.y)->field;
    const DigitField* ports = digit_field(port);
    for (int modes = 1; modes < 8; ++modes) {
        p->c[kWaitForCall.x][kWaitForCall.y] = (modes & 1) ? 1 : 0;
        p->c[kDial.x][kDial.y] = (modes & 2) ? 1 : 0;
        p->c[kAllReady.x][kAllReady.y] = (modes & 4) ? 1 : 0;
        if (on(*p, kDial)) entry_from(*p, option_at(kDial.x, kDial.y)->field, text, modem_of);
        for (int digit = ports->pos[0].low - 1; digit <= ports->pos[0].high; ++digit) {
            p->c[kComPort.x][kComPort.y] = digit >= ports->pos[0].low ? 1 : 0;
            p->port[0] = static_cast<char>(digit);
            if (build_launch(*p).modem == text) return true;
        }
    }
    return false;
}

bool serial_play(const Program& p) {
    return on(p, kWaitForCall) || on(p, kDial) || on(p, kAllReady);
}

Launch build_launch(const Program& p) {
    Launch l;
    std::strcpy(l.doomparms, " ");
    std::strcpy(l.modem, " ");
    build_modem(p, l);
    build_doomparms(p, l);
    finish_modem(p, l);
    return l;
}

}  // namespace lanzor
