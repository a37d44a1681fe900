#pragma once
#include <cstdint>

namespace lanzor {

// One character cell of the text screen, laid out as in VGA text memory:
// a code page 437 byte, then an attribute byte.
//   attribute bits 0-3 foreground (0-15), 4-6 background (0-7), 7 blink.
// Trivially copyable; all-zero is a blank on black.
struct Cell {
    std::uint8_t ch = 0;
    std::uint8_t attr = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

constexpr int kScreenWidth = 80;
constexpr int kScreenHeight = 25;
// The whole screen as gettext takes it: two bytes a cell.
constexpr int kScreenBytes = kScreenWidth * kScreenHeight * 2;

constexpr int fg_of(std::uint8_t attr) { return attr & 0x0F; }
constexpr int bg_of(std::uint8_t attr) { return (attr >> 4) & 0x07; }
constexpr bool blink_of(std::uint8_t attr) { return (attr & 0x80) != 0; }
constexpr std::uint8_t make_attr(int fg, int bg, bool blink = false) {
    return static_cast<std::uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? 0x80 : 0));
}

// DOS colour numbers, in DOS order.
// clang-format off
enum Colour : int {
    BLACK = 0, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};
// clang-format on

enum CursorShape : int { NOCURSOR = 0, SOLIDCURSOR = 1, NORMALCURSOR = 2 };

}  // namespace lanzor
