#include "screens/menu/menu.h"
#include "console/screen/conio.h"
#include "model/options.h"

namespace lanzor {

namespace {

// Code page 437 block characters of the panels.
constexpr char kLower = '\xDC';  // ▄
constexpr char kFull = '\xDB';   // █
constexpr char kUpper = '\xDF';  // ▀

enum class Edge { top, face, bottom };

// One 9-cell row of a panel: lit from the top left, so white runs along the
// top and the left side and dark grey along the right side and the bottom.
void panel(Edge edge) {
    const char ch = edge == Edge::top ? kLower : edge == Edge::face ? kFull : kUpper;
    const int middle = edge == Edge::top ? WHITE : edge == Edge::face ? LIGHTGRAY : DARKGRAY;
    const int right = edge == Edge::top ? LIGHTGRAY : DARKGRAY;
    textcolor(WHITE);
    cprintf("%c", ch);
    textcolor(middle);
    cprintf("%c%c%c%c%c%c%c", ch, ch, ch, ch, ch, ch, ch);
    textcolor(right);
    cprintf("%c", ch);
}

// A caption word by word: brackets dark grey, each word's first letter light
// grey and the rest white. `lead` blanks come first, in dark grey.
void caption(int lead, const char* first, const char* second) {
    textcolor(DARKGRAY);
    cprintf("%*s(", lead, "");
    textcolor(LIGHTGRAY);
    cprintf("%c", first[0]);
    textcolor(WHITE);
    cprintf("%s", first + 1);
    textcolor(LIGHTGRAY);
    cprintf(" %c", second[0]);
    textcolor(WHITE);
    cprintf("%s", second + 1);
    textcolor(DARKGRAY);
    cprintf(")");
}

void blanks(int n) { cprintf("%*s", n, ""); }

// The frame behind a field option's label, continuing at the cursor.
void frame(Field field) {
    switch (field) {
        case Field::turbo:
            textcolor(MAGENTA);
            cprintf(" [   ]");
            break;
        case Field::warp:
            textcolor(LIGHTMAGENTA);
            cprintf(" E");
            textcolor(MAGENTA);
            cprintf("[ ] - ");
            textcolor(LIGHTMAGENTA);
            cprintf("M");
            textcolor(MAGENTA);
            cprintf("[ ]");
            break;
        case Field::saved:
        case Field::port:
            textcolor(LIGHTMAGENTA);
            cprintf(" #");
            textcolor(MAGENTA);
            cprintf("[ ]");
            break;
        case Field::dial:
            textcolor(MAGENTA);
            cprintf(" [   -    ]");
            break;
        default: break;
    }
}

// The option cells row by row, left column first, as the boxes are drawn.
template <typename Draw>
void each_cell_by_row(Draw draw) {
    for (const Option* o : kReadingOrder) draw(o->x, o->y);
}

}  // namespace

int menu() {
    clrscr();
    textbackground(BLACK);

    caption(14, "Level", "Selection");
    caption(20, "Skill", "Level");
    cprintf("\r\n");

    for (int y = 2; y <= 8; ++y) {
        blanks(1);
        panel(y == 2 ? Edge::top : y == 8 ? Edge::bottom : Edge::face);
        blanks(29);
        panel(y == 2 ? Edge::top : Edge::face);
        cprintf("\r\n");
    }
    for (int y = 9; y <= 10; ++y) {
        gotoxy(40, y);
        panel(y == 9 ? Edge::face : Edge::bottom);
        cprintf("\r\n");
    }

    caption(14, "Special", "Options");
    cprintf("\r\n");
    for (int y = 12; y <= 13; ++y) {
        blanks(1);
        panel(y == 12 ? Edge::top : Edge::face);
        cprintf("\r\n");
    }
    for (int y = 14; y <= 23; ++y) {
        blanks(1);
        panel(Edge::face);
        blanks(29);
        panel(y == 14 ? Edge::top : Edge::face);
        cprintf("\r\n");
    }
    blanks(1);
    panel(Edge::bottom);
    gotoxy(40, 24);
    panel(Edge::bottom);
    // Row 24's line end leaves the cursor on row 25: the last row is never
    // written to, so nothing scrolls.
    cprintf("\r\n");

    gotoxy(52, 13);
    caption(0, "Modem", "Play");
    cprintf("\r\n");

    // The boxes overwrite panel faces and the marks the middle of the boxes.
    textbackground(kCellBackground);
    textcolor(DARKGRAY);
    each_cell_by_row([](int x, int y) {
        gotoxy(x - 1, y);
        cprintf("[ ]");
    });
    textcolor(LIGHTRED);
    each_cell_by_row([](int x, int y) {
        gotoxy(x, y);
        cprintf("%c", kCheck);
    });

    textbackground(BLACK);
    for (const Option& o : kOptions) {
        gotoxy(o.x + 7, o.y);
        textcolor(MAGENTA);
        cprintf("[");
        textcolor(LIGHTMAGENTA);
        cprintf("%s", o.label);
        textcolor(MAGENTA);
        cprintf("]");
        frame(o.field);
    }

    // The selection starts on the first option.
    gotoxy(kReadingOrder[0]->x, kReadingOrder[0]->y);
    textcolor(LIGHTGREEN);
    textbackground(kCellBackground);
    _setcursortype(SOLIDCURSOR);
    return 0;
}

}  // namespace lanzor
