#pragma once
// The options of the main menu, held once as data: every fact about an option
// is in its row. An option is known by its option cell, the (column,row) of
// its check mark; on the menu the cursor standing on a cell is the selection.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace lanzor {

enum class Group { none, episode, skill, monster, serial, play };
enum class Field { none, turbo, warp, saved, port, dial, wads };
// Where an option's parameter is written: the game's response file, the
// sersetup line of the serial batch file, or nowhere.
enum class Line { none, game, serial };

struct Option {
    int x, y;  // option cell, 1-based as gotoxy takes it
    const char* label;
    const char* section;  // the caption it stands under
    Group group;
    Field field;
    const char* parm;  // what the option adds to its line, before its field's text
    Line line;
    // Its place on the line, from 1. Options that share a place are
    // alternatives: only the first of them chosen, in table order, is written.
    int place = 0;
    bool gap = false;            // a blank between the parameter and the field's digits
    bool needs_devparm = false;  // selecting it selects Development Mode too
};

// clang-format off
inline constexpr Option kOptions[] = {
    {6, 4, "Knee Deep In The Dead", "Level Selection", Group::episode, Field::none, " -episode 1", Line::game, 1},
    {6, 5, "Shores Of Hell", "Level Selection", Group::episode, Field::none, " -episode 2", Line::game, 2},
    {6, 6, "Inferno", "Level Selection", Group::episode, Field::none, " -episode 3", Line::game, 3},
    {44, 4, "Please Don't Hurt Me", "Skill Level", Group::skill, Field::none, " -skill 1", Line::game, 4},
    {44, 5, "Hey Not Too Rough", "Skill Level", Group::skill, Field::none, " -skill 2", Line::game, 5},
    {44, 6, "Hurt Me Plenty", "Skill Level", Group::skill, Field::none, " -skill 3", Line::game, 6},
    {44, 7, "Ultra Violent", "Skill Level", Group::skill, Field::none, " -skill 4", Line::game, 7},
    {44, 8, "Nightmare", "Skill Level", Group::skill, Field::none, " -skill 5", Line::game, 8},
    {6, 14, "Normal Monsters", "Special Options", Group::monster, Field::none, "", Line::none, 0},
    {6, 15, "No Monsters", "Special Options", Group::monster, Field::none, " -nomonsters", Line::game, 9},
    {6, 16, "Respawn Monsters", "Special Options", Group::monster, Field::none, " -respawn", Line::game, 10},
    {6, 17, "Turbo", "Special Options", Group::none, Field::turbo, " -turbo", Line::game, 14, true},
    {6, 18, "No Blit / No Draw", "Special Options", Group::none, Field::none, " -noblit -nodraw", Line::game, 12,
     false, true},
    {6, 19, "Development Mode", "Special Options", Group::none, Field::none, " -devparm", Line::game, 11},
    {6, 20, "Warp", "Special Options", Group::none, Field::warp, " -warp ", Line::game, 13, false, true},
    // Last, and then only with a name in a slot: the names follow, a blank between two.
    {6, 21, "External Wad", "Special Options", Group::none, Field::wads, " -file ", Line::game, 18},
    {6, 22, "Load Saved Game", "Special Options", Group::none, Field::saved, " -loadgame ", Line::game, 15},
    {44, 16, "Com Port", "Modem Play", Group::none, Field::port, " -com", Line::serial, 3},
    {44, 17, "Wait For Call", "Modem Play", Group::serial, Field::none, " -answer", Line::serial, 2},
    {44, 18, "Dial", "Modem Play", Group::serial, Field::dial, " -dial ", Line::serial, 1},
    // COM1 unless Com Port names another.
    {44, 19, "All Ready Connected", "Modem Play", Group::serial, Field::none, " -com1", Line::serial, 3},
    {44, 20, "Cooperative", "Modem Play", Group::play, Field::none, "", Line::none, 0},
    {44, 21, "Deathmatch", "Modem Play", Group::play, Field::none, " -deathmatch", Line::game, 17},
    {44, 22, "Deathmatch v2.0", "Modem Play", Group::play, Field::none, " -altdeath", Line::game, 16},
};
// clang-format on
inline constexpr std::size_t kOptionCount = std::size(kOptions);

// The option whose cell is (x,y), or nullptr.
constexpr const Option* option_at(int x, int y) {
    for (const Option& o : kOptions)
        if (o.x == x && o.y == y) return &o;
    return nullptr;
}

// The option of a field; for Field::wads, External Wad, over whose cell the
// WAD picker opens. nullptr for Field::none, which many options share.
constexpr const Option* option_of(Field field) {
    if (field == Field::none) return nullptr;
    for (const Option& o : kOptions)
        if (o.field == field) return &o;
    return nullptr;
}

// Development Mode: the option that gives the game -devparm, which the
// options that need it select along with themselves.
constexpr const Option& development_mode() {
    for (const Option& o : kOptions)
        if (std::string_view(o.parm) == " -devparm") return o;
    throw "no option gives -devparm";  // a compile-time error where it is used
}

using OptionOrder = std::array<const Option*, kOptionCount>;

// Every option, row by row from the top, the left column first within a row:
// the order the menu draws the cells in and the arrows step through.
inline constexpr OptionOrder kReadingOrder = [] {
    OptionOrder order{};
    for (std::size_t i = 0; i < kOptionCount; ++i) order[i] = &kOptions[i];
    std::sort(order.begin(), order.end(),
              [](const Option* p, const Option* q) { return p->y != q->y ? p->y < q->y : p->x < q->x; });
    return order;
}();

// An option cell's background, light grey: the text background the menu keeps
// between two keys, which a screen opened from it leaves in force.
inline constexpr int kCellBackground = 7;

// One position of a digit field: the cell its digit is echoed in, its place in
// the field's buffer and the digits it takes. A position whose cell does not
// follow the one before it is reached with gotoxy, the others by the echo.
struct FieldPosition {
    int x, y;
    int index;
    char low, high;
};

struct DigitField {
    Field field;
    int count;
    FieldPosition pos[7];
    bool cancel_blanks_all;  // Enter blanks every cell, not just those reached
};

// clang-format off
inline constexpr DigitField kDigitFields[5] = {
    {Field::turbo, 3, {{22, 17, 0, '0', '9'}, {23, 17, 1, '0', '9'}, {24, 17, 2, '0', '9'}}, false},
    {Field::warp, 2, {{22, 20, 0, '1', '3'}, {29, 20, 2, '1', '9'}}, false},
    {Field::saved, 1, {{33, 22, 0, '0', '5'}}, false},
    {Field::port, 1, {{64, 16, 0, '1', '4'}}, false},
    {Field::dial, 7,
     {{59, 18, 0, '0', '9'}, {60, 18, 1, '0', '9'}, {61, 18, 2, '0', '9'}, {63, 18, 3, '0', '9'},
      {64, 18, 4, '0', '9'}, {65, 18, 5, '0', '9'}, {66, 18, 6, '0', '9'}},
     true},
};
// clang-format on

// The digit field of an option, or nullptr for one without.
constexpr const DigitField* digit_field(Field field) {
    for (const DigitField& f : kDigitFields)
        if (f.field == field) return &f;
    return nullptr;
}

}  // namespace lanzor
