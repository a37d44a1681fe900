#include "launch.h"

#include <cstring>
#include <string>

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

}  // namespace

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
