#include <cstring>

#include "console/conio.h"
#include "picker.h"

namespace lanzor {

namespace {

// The list sits inside the frame; list row k and slot k share screen row k + 2.
constexpr int kListLeft = 3, kListTop = 3, kListRight = 16, kListBottom = 22;
constexpr int kListRows = kListBottom - kListTop + 1;
constexpr int kSlotX = 39;
constexpr int kSlots = 10;
constexpr int kNames = 150;
constexpr int kMenuX = 6, kMenuY = 21;  // the External Wad cell it was opened from

constexpr int kEsc = 27, kSpace = 32;
constexpr int kUp = 72, kLeft = 75, kRight = 77, kDown = 80;

void list_window() { window(kListLeft, kListTop, kListRight, kListBottom); }
void full_window() { window(1, 1, 80, 25); }

bool empty_slot(int k) { return std::strlen(slot(k)) < 4; }
bool empty_entry(int n) { return picker.wads[n][0] == '\0'; }

// No mode flag: in the list the window is the list window and the cursor on
// its column 1; in the slot column it is the full screen and column 39.
bool in_list() { return wherex() == 1; }

void scan() {
    picker.done = findfirst("*.wad", &picker.ffblk, FA_NORMAL);
    for (picker.i = 1; picker.done == 0 && picker.i <= kNames; ++picker.i) {
        std::strcpy(picker.wads[picker.i], picker.ffblk.ff_name);
        std::strcpy(picker.longnames[picker.i], picker.ffblk.ff_longname);
        picker.done = findnext(&picker.ffblk);
    }
    // A search stopped at the table's end still holds the directory open.
    findclose(&picker.ffblk);
}

void opening() {
    for (int k = 1; k <= kSlots; ++k) std::strcpy(slot(k), " ");
    textbackground(0);
    gotoxy(1, 1);
    scan();
    textcolor(8);
    list_window();
    for (int r = 1; r <= kListRows; ++r) {
        gotoxy(1, r);
        cprintf("%s", picker.wads[r]);
    }
    gotoxy(1, 1);
    textcolor(15);
    cprintf("%s", picker.wads[1]);
    picker.current = 1;
    gotoxy(1, 1);
    _setcursortype(0);
}

void choose() {
    int k = 1;
    while (k <= kSlots && !empty_slot(k)) ++k;
    if (k > kSlots) return;
    // The slot keeps the name the game needs; its box shows the name listed.
    std::strcpy(slot(k), picker.longnames[picker.current]);
    picker.ypost = wherey();
    full_window();
    gotoxy(kSlotX, k + 2);
    cprintf("             ");
    gotoxy(kSlotX, k + 2);
    textcolor(15);
    cprintf("%s", picker.wads[picker.current]);
    list_window();
    textcolor(8);
    gotoxy(1, picker.ypost);
}

void clear() {
    const int y = wherey();
    cprintf("             ");
    std::strcpy(slot(y - 2), " ");
    gotoxy(kSlotX, y);
}

void switch_column() {
    if (in_list()) {
        const int r = wherey();
        if (r > kSlots) return;
        textcolor(8);
        cprintf("%s", picker.wads[picker.current]);
        full_window();
        gotoxy(kSlotX, r + 2);
        _setcursortype(1);
    } else {
        const int y = wherey();
        list_window();
        gotoxy(1, y - 2);
        textcolor(15);
        cprintf("%s", picker.wads[picker.current]);
        gotoxy(1, y - 2);
        _setcursortype(0);
    }
}

void down() {
    if (!in_list()) {
        const int y = wherey();
        if (y > kSlots + 1) return;
        gotoxy(kSlotX, y + 1);
        ++picker.current;
        return;
    }
    if (picker.current >= kNames || empty_entry(picker.current + 1)) return;
    const int r = wherey();
    ++picker.current;
    textcolor(8);
    cprintf("%s", picker.wads[picker.current - 1]);
    textcolor(15);
    if (r < kListRows) {
        gotoxy(1, r + 1);
        cprintf("%s", picker.wads[picker.current]);
        gotoxy(1, r + 1);
    } else {
        // The line feed on the window's bottom row scrolls the list up one.
        cprintf("\r\n%s", picker.wads[picker.current]);
        gotoxy(1, kListRows);
    }
}

void up() {
    if (!in_list()) {
        const int y = wherey();
        if (y < 4) return;
        gotoxy(kSlotX, y - 1);
        --picker.current;
        return;
    }
    // Entry 0 is always empty, so this stops at entry 1.
    if (empty_entry(picker.current - 1)) return;
    const int r = wherey();
    --picker.current;
    textcolor(8);
    cprintf("%s", picker.wads[picker.current + 1]);
    if (r > 1) {
        gotoxy(1, r - 1);
    } else {
        gotoxy(1, 1);
        insline();
    }
    textcolor(15);
    cprintf("%s", picker.wads[picker.current]);
    gotoxy(1, r > 1 ? r - 1 : 1);
}

void close() {
    full_window();
    clrscr();
    _setcursortype(1);
    for (picker.i = 0; picker.i <= kNames; ++picker.i) {
        picker.wads[picker.i][0] = '\0';
        picker.longnames[picker.i][0] = '\0';
    }
    gotoxy(kMenuX, kMenuY);
    textbackground(7);
}

}  // namespace

int extcontrol() {
    opening();
    for (;;) {
        picker.d = static_cast<char>(getch());
        switch (picker.d) {
            case kEsc:
                close();
                return 0;
            case kSpace:
                if (in_list()) choose(); else clear();
                break;
            case 0:
                picker.e = static_cast<char>(getch());
                switch (picker.e) {
                    case kRight: case kLeft: switch_column(); break;
                    case kDown: down(); break;
                    case kUp: up(); break;
                    default: break;
                }
                break;
            default: break;
        }
    }
}

}  // namespace lanzor
