#pragma once
// The 24 options of the main menu, held once as data. An option is known by
// its option cell, the (column,row) of its check mark; on the menu the cursor
// standing on a cell is the selection.

namespace lanzor {

enum class Group { none, episode, skill, monster, serial, play };
enum class Field { none, turbo, warp, saved, port, dial, wads };

struct Option {
    int x, y;             // option cell, 1-based as gotoxy takes it
    const char* label;
    const char* section;  // the caption it stands under
    Group group;
    Field field;
    const char* parm;     // what the option adds to the game's parameters ("" for none)
};

inline constexpr Option kOptions[24] = {
    {6, 4, "Knee Deep In The Dead", "Level Selection", Group::episode, Field::none, " -episode 1"},
    {6, 5, "Shores Of Hell", "Level Selection", Group::episode, Field::none, " -episode 2"},
    {6, 6, "Inferno", "Level Selection", Group::episode, Field::none, " -episode 3"},
    {44, 4, "Please Don't Hurt Me", "Skill Level", Group::skill, Field::none, " -skill 1"},
    {44, 5, "Hey Not Too Rough", "Skill Level", Group::skill, Field::none, " -skill 2"},
    {44, 6, "Hurt Me Plenty", "Skill Level", Group::skill, Field::none, " -skill 3"},
    {44, 7, "Ultra Violent", "Skill Level", Group::skill, Field::none, " -skill 4"},
    {44, 8, "Nightmare", "Skill Level", Group::skill, Field::none, " -skill 5"},
    {6, 14, "Normal Monsters", "Special Options", Group::monster, Field::none, ""},
    {6, 15, "No Monsters", "Special Options", Group::monster, Field::none, " -nomonsters"},
    {6, 16, "Respawn Monsters", "Special Options", Group::monster, Field::none, " -respawn"},
    {6, 17, "Turbo", "Special Options", Group::none, Field::turbo, " -turbo"},
    {6, 18, "No Blit / No Draw", "Special Options", Group::none, Field::none, " -noblit -nodraw"},
    {6, 19, "Development Mode", "Special Options", Group::none, Field::none, " -devparm"},
    {6, 20, "Warp", "Special Options", Group::none, Field::warp, " -warp "},
    {6, 21, "External Wad", "Special Options", Group::none, Field::wads, " -file "},
    {6, 22, "Load Saved Game", "Special Options", Group::none, Field::saved, " -loadgame "},
    {44, 16, "Com Port", "Modem Play", Group::none, Field::port, " -com"},
    {44, 17, "Wait For Call", "Modem Play", Group::serial, Field::none, " -answer"},
    {44, 18, "Dial", "Modem Play", Group::serial, Field::dial, " -dial "},
    {44, 19, "All Ready Connected", "Modem Play", Group::serial, Field::none, ""},
    {44, 20, "Cooperative", "Modem Play", Group::play, Field::none, ""},
    {44, 21, "Deathmatch", "Modem Play", Group::play, Field::none, " -deathmatch"},
    {44, 22, "Deathmatch v2.0", "Modem Play", Group::play, Field::none, " -altdeath"},
};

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

// The digit field of an option, or nullptr for one without.
constexpr const DigitField* digit_field(Field field) {
    for (const DigitField& f : kDigitFields)
        if (f.field == field) return &f;
    return nullptr;
}

}  // namespace lanzor
