#include "console/screen/conio.h"
#include "screens/wad_picker/picker.h"

namespace lanzor {

namespace {

// The caption shade: each word's first letter white, its second light grey,
// the rest dark grey; the blanks before a word go in the white of its first
// letter (black on black, so they never show).
void shaded(const char* text) {
    const char* p = text;
    while (*p) {
        const char* word = p;
        while (*word == ' ') ++word;
        if (*word == '\0') break;
        const char* end = word + 1;
        while (*end && *end != ' ') ++end;
        textcolor(WHITE);
        cprintf("%.*s", static_cast<int>(word + 1 - p), p);
        if (word + 1 < end) {
            textcolor(LIGHTGRAY);
            cprintf("%c", word[1]);
        }
        if (word + 2 < end) {
            textcolor(DARKGRAY);
            cprintf("%.*s", static_cast<int>(end - word - 2), word + 2);
        }
        p = end;
    }
}

// The frame's left edge and its blank interior, in the edge's colour: light
// grey where it meets the top edge's light corner (row 3), bright below.
void left_edge(int colour) {
    textcolor(colour);
    cprintf("\xDB               ");  // █
}

// Label and box of slot k, after the frame's right edge on the same row.
void slot_box(int k) {
    textcolor(WHITE);
    cprintf("%17d", k);
    textcolor(DARKGRAY);
    cprintf(")");
    textcolor(LIGHTGRAY);
    cprintf("  [               ]\r\n");
}

}  // namespace

int external() {
    textbackground(BLACK);
    clrscr();
    shaded("   Wad Files               Press The Escape Key To Return To Lanzor");
    cprintf("\r\n");

    textcolor(LIGHTGRAY);
    cprintf("\xDB\xDF\xDF\xDF");  // █▀▀▀
    textcolor(DARKGRAY);
    cprintf("\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDB\r\n");  // ▀ x12, █

    for (int row = 3; row <= 12; ++row) {
        left_edge(row == 3 ? LIGHTGRAY : WHITE);
        textcolor(DARKGRAY);
        cprintf("\xDB");  // █
        slot_box(row - 2);
    }
    for (int row = 13; row <= 22; ++row) {
        left_edge(WHITE);
        textcolor(row == 22 ? LIGHTGRAY : DARKGRAY);
        cprintf("\xDB\r\n");  // █
    }

    textcolor(WHITE);
    cprintf("\xDB\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC");  // █, ▄ x12
    textcolor(LIGHTGRAY);
    cprintf("\xDC\xDC\xDC\xDB");  // ▄▄▄█
    return 0;
}

}  // namespace lanzor
