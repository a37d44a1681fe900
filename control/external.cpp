#include "console/conio.h"
#include "picker.h"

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
        textcolor(15);
        cprintf("%.*s", static_cast<int>(word + 1 - p), p);
        if (word + 1 < end) {
            textcolor(7);
            cprintf("%c", word[1]);
        }
        if (word + 2 < end) {
            textcolor(8);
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
    textcolor(15);
    cprintf("%17d", k);
    textcolor(8);
    cprintf(")");
    textcolor(7);
    cprintf("  [               ]\r\n");
}

}  // namespace

int external() {
    textbackground(0);
    clrscr();
    shaded("   Wad Files               Press The Escape Key To Return To Lanzor");
    cprintf("\r\n");

    textcolor(7);
    cprintf("\xDB\xDF\xDF\xDF");  // █▀▀▀
    textcolor(8);
    cprintf("\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDB\r\n");  // ▀ x12, █

    for (int row = 3; row <= 12; ++row) {
        left_edge(row == 3 ? 7 : 15);
        textcolor(8);
        cprintf("\xDB");  // █
        slot_box(row - 2);
    }
    for (int row = 13; row <= 22; ++row) {
        left_edge(15);
        textcolor(row == 22 ? 7 : 8);
        cprintf("\xDB\r\n");  // █
    }

    textcolor(15);
    cprintf("\xDB\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC");  // █, ▄ x12
    textcolor(7);
    cprintf("\xDC\xDC\xDC\xDB");  // ▄▄▄█
    return 0;
}

}  // namespace lanzor
