#pragma once
// The key codes getch gives, by name. A letter is its own character ('q').
#include <cstdint>

namespace lanzor {

// Codes of ordinary keys. KEY_EXTENDED comes first of two: the scan code
// follows on the next getch.
enum Key : int {
    KEY_EXTENDED = 0, KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_ESC = 27, KEY_SPACE = 32,
};

// DOS scan codes of the extended keys the terminal can send.
enum Scan : std::uint8_t {
    SCAN_F1 = 59, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5, SCAN_F6, SCAN_F7, SCAN_F8, SCAN_F9, SCAN_F10,
    SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77,
    SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82, SCAN_DEL = 83,
};

}  // namespace lanzor
