#pragma once
// The key codes getch gives, by name. A letter is its own character ('q').
#include <cstdint>

namespace lanzor {

// Codes of ordinary keys. KEY_EXTENDED comes first of two: the scan code
// follows on the next getch.
// clang-format off
enum Key : int {
    KEY_EXTENDED = 0, KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_ESC = 27, KEY_SPACE = 32,
};
// clang-format on

// DOS scan codes of the extended keys the terminal can send. Alt with a
// letter gives the letter key's scan code (16-25, 30-38, 44-50), and each
// F-key block holds F1 to F10 in order.
// clang-format off
enum Scan : std::uint8_t {
    SCAN_SHIFT_TAB = 15,
    SCAN_F1 = 59, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5, SCAN_F6, SCAN_F7, SCAN_F8, SCAN_F9, SCAN_F10,
    SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77,
    SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82, SCAN_DEL = 83,
    SCAN_SHIFT_F1 = 84, SCAN_CTRL_F1 = 94, SCAN_ALT_F1 = 104,
    SCAN_CTRL_LEFT = 115, SCAN_CTRL_RIGHT = 116, SCAN_CTRL_END = 117, SCAN_CTRL_PGDN = 118,
    SCAN_CTRL_HOME = 119,
    SCAN_ALT_1 = 120,  // to Alt+9 at 128, then Alt+0
    SCAN_ALT_0 = 129, SCAN_ALT_MINUS = 130, SCAN_ALT_EQUALS = 131, SCAN_CTRL_PGUP = 132,
};
// clang-format on

}  // namespace lanzor
