#include "launcher/launch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "model/options.h"

namespace lanzor {

namespace {

// The options of a line in the order their parameters are written, which is
// not the screen's.
template <Line line>
constexpr auto in_order() {
    constexpr std::size_t n = std::count_if(std::begin(kOptions), std::end(kOptions),
                                            [](const Option& o) { return o.line == line; });
    std::array<const Option*, n> order{};
    std::size_t k = 0;
    for (const Option& o : kOptions)
        if (o.line == line) order[k++] = &o;
    // Options that share a place keep their order in the table.
    std::sort(order.begin(), order.end(), [](const Option* a, const Option* b) {
        return a->place != b->place ? a->place < b->place : a < b;
    });
    return order;
}
constexpr auto kGameOrder = in_order<Line::game>();
constexpr auto kSerialOrder = in_order<Line::serial>();

bool on(const Program& p, const Option& o) { return p.c[o.x][o.y] == 1; }

// The longest text the builder can make: the leading blank, every option of
// the game's line with its field full (External Wad's ten slots full, one
// blank between two names), and the end mark.
constexpr size_t longest_doomparms() {
    size_t n = 1;
    for (const Option* o : kGameOrder) {
        n += std::char_traits<char>::length(o->parm) + (o->gap ? 1 : 0);
        switch (o->field) {
            case Field::turbo: n += sizeof Program::turbo - 1; break;
            case Field::warp: n += sizeof Program::warp - 1; break;
            case Field::saved: n += sizeof Program::saved - 1; break;
            case Field::wads: n += kSlots * (kSlotSize - 1) + kSlots - 1; break;
            default: break;
        }
    }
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

// An option's parameter, then what its field holds: its digits (Dial's as
// the line carries them, with a terminator), or External Wad's names.
template <size_t N>
void append_option(char (&to)[N], const Program& p, const Launch& l, const Option& o) {
    if (o.field == Field::wads) {
        bool first = true;
        for (int k = 1; k <= kSlots; ++k) {
            const char* name = p.slot(k);
            // An empty slot holds a single blank.
            if (std::strlen(name) <= 1) continue;
            append(to, first ? o.parm : " ");
            append(to, name);
            first = false;
        }
        return;
    }
    append(to, o.parm);
    if (o.gap) append(to, " ");
    if (o.field == Field::dial) {
        append(to, l.num);
    } else if (const char* digits = p.field(o.field)) {
        append(to, digits);
    }
}

// The chosen options of a line, in its order; of those sharing a place, the
// first chosen alone.
template <size_t N, size_t M>
void append_line(char (&to)[N], const Program& p, const Launch& l,
                 const std::array<const Option*, M>& order) {
    int written = 0;
    for (const Option* o : order) {
        if (!on(p, *o) || o->place == written) continue;
        append_option(to, p, l, *o);
        written = o->place;
    }
}

// --- what the builder could have written: the text taken apart into the
// choices that would make it, and those built again. Only a text that the
// builder itself makes from them is taken for one of its own.

// The length of a field's entry as the menu leaves it when complete.
size_t entry_length(Field f) {
    const DigitField* d = digit_field(f);
    if (!d) return 0;
    int n = 0;
    for (int k = 0; k < d->count; ++k) n = std::max(n, d->pos[k].index + 1);
    return static_cast<size_t>(n);
}

// Whether text begins with a complete entry of f: each position's digit in
// its range, and a blank where no position is (Warp's, between its digits).
bool entry_at(Field f, std::string_view text) {
    const DigitField* d = digit_field(f);
    if (!d) return false;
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
    for (int k = 0; d && k < d->count; ++k) s[static_cast<size_t>(d->pos[k].index)] = d->pos[k].low;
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
    // on with what the builder writes for it; the WAD list comes last.
    for (const Option* o : kGameOrder) {
        if (o->field == Field::wads) continue;
        p->c[o->x][o->y] = 1;
        if (o->field != Field::none) entry_from(*p, o->field, text, doomparms_of);
        if (!text.starts_with(build_launch(*p).doomparms)) p->c[o->x][o->y] = 0;
    }
    const std::string chosen = build_launch(*p).doomparms;
    if (!text.starts_with(chosen)) return false;
    // The WAD list: the rest, after what the builder puts before the names.
    if (text.size() > chosen.size()) {
        const Option* wads = option_of(Field::wads);
        p->c[wads->x][wads->y] = 1;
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
    std::array<const Option*, kOptionCount> modes{};
    std::size_t mode_count = 0;
    for (const Option& o : kOptions)
        if (o.group == Group::serial) modes[mode_count++] = &o;
    const Option* com_port = option_of(Field::port);
    const Option* dial = option_of(Field::dial);
    const DigitField* ports = digit_field(Field::port);
    for (unsigned set = 1; set < (1u << mode_count); ++set) {
        for (std::size_t k = 0; k < mode_count; ++k) p->c[modes[k]->x][modes[k]->y] = (set >> k) & 1u;
        if (on(*p, *dial)) entry_from(*p, Field::dial, text, modem_of);
        for (int digit = ports->pos[0].low - 1; digit <= ports->pos[0].high; ++digit) {
            p->c[com_port->x][com_port->y] = digit >= ports->pos[0].low ? 1 : 0;
            p->port[0] = static_cast<char>(digit);
            if (build_launch(*p).modem == text) return true;
        }
    }
    return false;
}

bool serial_play(const Program& p) {
    for (const Option& o : kOptions)
        if (o.group == Group::serial && on(p, o)) return true;
    return false;
}

Launch build_launch(const Program& p) {
    Launch l;
    std::strcpy(l.doomparms, " ");
    std::memcpy(l.num, p.dial, 7);
    l.num[7] = '\0';
    const bool serial = serial_play(p);
    std::strcpy(l.modem, serial ? "sersetup" : " ");
    append_line(l.doomparms, p, l, kGameOrder);
    append_line(l.modem, p, l, kSerialOrder);
    if (serial) append(l.modem, " @lanzor.bat");
    return l;
}

}  // namespace lanzor
