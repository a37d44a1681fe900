/*
 * Runs the WAD picker's key loop over a frame already painted. extcontrol() empties the slots,
 * reads the directory into two parallel tables, names as listed and names on disk, and draws the
 * list; each key then acts on the column the cursor is in. Handlers must leave the cursor on
 * column 1 of the list or column 39 of the slots, since the next key reads its place from there.
 * Esc empties the tables but keeps the slots.
 */
#include <cstring>

#include "console/dos/dir_search.h"
#include "console/dos/platform.h"
#include "console/screen/conio.h"
#include "console/screen/keys.h"
#include "model/options.h"
#include "model/program.h"
#include "screens/wad_picker/picker.h"

namespace lanzor {

namespace {

// The list sits inside the frame; list row k and slot k share screen row k + 2.
constexpr int kListLeft = 3, kListTop = 3, kListRight = 16, kListBottom = 22;
constexpr int kListRows = kListBottom - kListTop + 1;
constexpr int kSlotX = 39;

constexpr int screen_row(int list_row) { return list_row + kListTop - 1; }
constexpr int list_row(int screen_row) { return screen_row - (kListTop - 1); }
constexpr int kFirstSlotRow = screen_row(1), kLastSlotRow = screen_row(kSlots);

void list_window() { window(kListLeft, kListTop, kListRight, kListBottom); }
void full_window() { window(1, 1, kScreenWidth, kScreenHeight); }

bool empty_slot(int k) { return std::strlen(program.slot(k)) < 4; }
bool empty_entry(int n) { return program.wads[n][0] == '\0'; }

// No mode flag: the window and the cursor's column say where the cursor is
// (picker.h).
bool in_list() { return wherex() == 1; }

// Stops at the first failed search or after 150 names. Entries past the last one found are not
// touched, so they must be empty beforehand.
void scan() {
    dos::ffblk found{};
    int done = dos::findfirst("*.wad", &found, dos::FA_NORMAL);
    for (int i = 1; done == 0 && i <= kWadNames; ++i) {
        std::strcpy(program.wads[i], found.ff_name);
        std::strcpy(program.longnames[i], found.ff_longname);
        done = dos::findnext(&found);
    }
    // A search stopped at the table's end still holds the directory open.
    dos::findclose(&found);
}

void opening() {
    for (int k = 1; k <= kSlots; ++k) std::strcpy(program.slot(k), " ");
    textbackground(BLACK);
    gotoxy(1, 1);
    scan();
    textcolor(DARKGRAY);
    list_window();
    for (int r = 1; r <= kListRows; ++r) {
        gotoxy(1, r);
        cprintf("%s", program.wads[r]);
    }
    gotoxy(1, 1);
    textcolor(WHITE);
    cprintf("%s", program.wads[1]);
    program.current = 1;
    gotoxy(1, 1);
    _setcursortype(NOCURSOR);
}

// Fills the lowest empty slot: with 1 and 3 taken, slot 2, on screen row 4. With all ten taken the
// key does nothing.
void choose() {
    int k = 1;
    while (k <= kSlots && !empty_slot(k)) ++k;
    if (k > kSlots) return;
    // The slot keeps the name the game needs; its box shows the name listed.
    std::strcpy(program.slot(k), program.longnames[program.current]);
    // wherey() counts from the window's top, so the list row is read before the window changes.
    const int row = wherey();
    full_window();
    gotoxy(kSlotX, screen_row(k));
    cprintf("             ");
    gotoxy(kSlotX, screen_row(k));
    textcolor(WHITE);
    cprintf("%s", program.wads[program.current]);
    list_window();
    textcolor(DARKGRAY);
    gotoxy(1, row);
}

void clear() {
    const int y = wherey();
    cprintf("             ");
    // In the whole-screen window y is a screen row: row 5 is slot 3.
    std::strcpy(program.slot(list_row(y)), " ");
    gotoxy(kSlotX, y);
}

void switch_column() {
    if (in_list()) {
        const int r = wherey();
        // The list shows 20 rows beside 10 slots, so from row 11 down there is no slot to step
        // across to.
        if (r > kSlots) return;
        textcolor(DARKGRAY);
        cprintf("%s", program.wads[program.current]);
        full_window();
        gotoxy(kSlotX, screen_row(r));
        _setcursortype(SOLIDCURSOR);
    } else {
        const int y = wherey();
        list_window();
        gotoxy(1, list_row(y));
        textcolor(WHITE);
        cprintf("%s", program.wads[program.current]);
        gotoxy(1, list_row(y));
        _setcursortype(NOCURSOR);
    }
}

void down() {
    if (!in_list()) {
        const int y = wherey();
        if (y >= kLastSlotRow) return;
        gotoxy(kSlotX, y + 1);
        // The entry moves with the slot cursor, keeping it paired with the row that
        // switch_column() returns to.
        ++program.current;
        return;
    }
    if (program.current >= kWadNames || empty_entry(program.current + 1)) return;
    const int r = wherey();
    ++program.current;
    textcolor(DARKGRAY);
    // The cursor rests on the old name's first column, so this reprints it in place without its
    // highlight.
    cprintf("%s", program.wads[program.current - 1]);
    textcolor(WHITE);
    if (r < kListRows) {
        gotoxy(1, r + 1);
        cprintf("%s", program.wads[program.current]);
        gotoxy(1, r + 1);
    } else {
        // The line feed on the window's bottom row scrolls the list up one.
        cprintf("\r\n%s", program.wads[program.current]);
        gotoxy(1, kListRows);
    }
}

void up() {
    if (!in_list()) {
        const int y = wherey();
        if (y <= kFirstSlotRow) return;
        gotoxy(kSlotX, y - 1);
        --program.current;
        return;
    }
    // Entry 0 is always empty, so this stops at entry 1.
    if (empty_entry(program.current - 1)) return;
    const int r = wherey();
    --program.current;
    textcolor(DARKGRAY);
    cprintf("%s", program.wads[program.current + 1]);
    if (r > 1) {
        gotoxy(1, r - 1);
    } else {
        gotoxy(1, 1);
        // The old name is dimmed by now; pushing the rows down carries it to row 2 and frees row
        // 1.
        insline();
    }
    textcolor(WHITE);
    cprintf("%s", program.wads[program.current]);
    gotoxy(1, r > 1 ? r - 1 : 1);
}

void close() {
    // clrscr() clears just the current window, so it is widened first.
    full_window();
    clrscr();
    _setcursortype(SOLIDCURSOR);
    // scan() overwrites just what it finds, so a shorter list next time would otherwise end in
    // leftover names.
    for (int i = 0; i <= kWadNames; ++i) {
        program.wads[i][0] = '\0';
        program.longnames[i][0] = '\0';
    }
    // Back on the cell it was opened from, in the menu's background.
    constexpr const Option* external_wad = option_of(Field::wads);
    gotoxy(external_wad->x, external_wad->y);
    textbackground(kCellBackground);
}

}  // namespace

int extcontrol() {
    opening();
    for (;;) {
        switch (getch()) {
            case KEY_ESC: close(); return 0;
            case KEY_SPACE:
                if (in_list()) choose();
                else clear();
                break;
            case KEY_EXTENDED:
                // An extended key arrives as two codes, the second its scan code.
                switch (getch()) {
                    case SCAN_RIGHT:
                    case SCAN_LEFT: switch_column(); break;
                    case SCAN_DOWN: down(); break;
                    case SCAN_UP: up(); break;
                    default: break;
                }
                break;
            default: break;
        }
    }
}

}  // namespace lanzor
