#pragma once
#include <cstdint>
#include <string>

namespace lanzor::cp437 {

// The Unicode code point each code page 437 byte is shown as. 0x01-0x1F and
// 0x7F are their glyphs (the smileys, arrows, house), as on the DOS screen;
// 0x00 and 0xFF are shown as a blank.
char32_t to_unicode(std::uint8_t ch);

// The plain ASCII stand-in shown for byte ch where the locale is not UTF-8:
// box drawing as + - | =, blocks and shades as # : ., accented letters as
// their base letter, so the screens stay readable.
char to_ascii(std::uint8_t ch);

// Appends the UTF-8 form of code point cp.
void append_utf8(std::string& out, char32_t cp);

// The UTF-8 text that shows byte ch.
inline std::string to_utf8(std::uint8_t ch) {
    std::string s;
    append_utf8(s, to_unicode(ch));
    return s;
}

// The CP437 byte that shows code point cp, or -1 when CP437 has none. Used for
// typed input, so control code points map to themselves, not to glyphs.
int from_unicode(char32_t cp);

}  // namespace lanzor::cp437
