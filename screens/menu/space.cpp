#include "console/screen/conio.h"
#include "console/screen/keys.h"
#include "model/options.h"
#include "model/program.h"
#include "screens/menu/menu.h"

namespace lanzor {

namespace {

// The mark is drawn with the background then in force, which is always
// LIGHTGRAY here.
void mark(int x, int y, int colour, int own_x, int own_y) {
    gotoxy(x, y);
    textcolor(colour);
    cprintf("%c", kCheck);
    if (x == own_x && y == own_y) gotoxy(wherex() - 1, wherey());
}

void set(int x, int y, bool on, int own_x, int own_y) {
    mark(x, y, on ? LIGHTGREEN : LIGHTRED, own_x, own_y);
    program.c[x][y] = on ? 1 : 0;
}

// Blanks the cells of the field's first n positions, black on black.
void blank(const DigitField& f, int n) {
    textbackground(BLACK);
    for (int k = 0; k < n; ++k) {
        const FieldPosition& p = f.pos[k];
        if (k == 0 || p.x != f.pos[k - 1].x + 1 || p.y != f.pos[k - 1].y) gotoxy(p.x, p.y);
        cprintf(" ");
    }
    textbackground(LIGHTGRAY);
}

// Takes the field's digits with echo; false when Enter cancelled the entry.
bool entry(const DigitField& f, int x, int y) {
    char* buf = program.field(f.field);
    textbackground(BLACK);
    gotoxy(f.pos[0].x, f.pos[0].y);
    textcolor(WHITE);
    for (int k = 0; k < f.count;) {
        const FieldPosition& p = f.pos[k];
        if (f.field == Field::warp && k == 1) buf[1] = ' ';
        const int key = getche();
        buf[p.index] = static_cast<char>(key);
        if (key == KEY_ENTER) {
            blank(f, f.cancel_blanks_all ? f.count : k + 1);
            gotoxy(x, y);
            textbackground(LIGHTGRAY);
            set(x, y, false, x, y);
            return false;
        }
        if (key >= p.low && key <= p.high) {
            if (++k < f.count && f.pos[k].x != p.x + 1) gotoxy(f.pos[k].x, f.pos[k].y);
            continue;
        }
        // Backspace or a key the position does not take: back onto the
        // position's own cell. Stepping back from where the echo left the
        // cursor would be wrong for a bell (no move) and a line feed (down a
        // row); the rejected glyph stays until the next echo covers it.
        gotoxy(p.x, p.y);
    }
    gotoxy(x, y);
    textbackground(LIGHTGRAY);
    return true;
}

}  // namespace

bool space() {
    const int x = wherex(), y = wherey();
    const Option* o = option_at(x, y);
    if (!o) return false;
    const DigitField* f = digit_field(o->field);

    if (program.c[x][y] == 1) {
        if (f) blank(*f, f->count);
        set(x, y, false, x, y);
        return false;
    }
    set(x, y, true, x, y);
    // Before the digits, so that Development Mode stays when they are cancelled.
    if (o->needs_devparm) {
        constexpr const Option& dev = development_mode();
        set(dev.x, dev.y, true, x, y);
        gotoxy(x, y);
    }
    if (f && !entry(*f, x, y)) return false;
    if (o->group != Group::none) {
        for (const Option& other : kOptions) {
            if (other.group != o->group || &other == o || program.c[other.x][other.y] != 1) continue;
            set(other.x, other.y, false, x, y);
            if (const DigitField* of = digit_field(other.field)) blank(*of, of->count);
        }
        gotoxy(x, y);
    }
    return o->field == Field::wads;
}

}  // namespace lanzor
