#include "launcher/launch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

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

}  // namespace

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
