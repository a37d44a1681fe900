/*
 * Turns the raw bytes a terminal sends into DOS key codes. Bytes passed to feed collect in held_,
 * where decode takes one key or sequence at a time off the front; next_key hands out the resulting
 * codes in order. An incomplete front stays held until more bytes finish it or its delay runs out.
 * Time comes from the caller, so without calls to tick a lone Esc waits for the next bytes.
 */
#include "key_decoder.h"

#include <cstdlib>

#include "cp437.h"

namespace lanzor {

KeyDecoder::KeyDecoder(int esc_delay_ms, bool utf8) : esc_delay_(esc_delay_ms), utf8_(utf8) {}

void KeyDecoder::add_sequence(std::string_view seq, std::uint8_t scan) { add_extra(seq, scan, true); }

void KeyDecoder::add_plain_sequence(std::string_view seq, std::uint8_t code) {
    add_extra(seq, code, false);
}

// The two-byte minimum also protects the decoder: an empty sequence would match without consuming
// anything, and a lone ESC would take the start of every other sequence. Of duplicates, the one
// added first wins.
void KeyDecoder::add_extra(std::string_view seq, std::uint8_t code, bool is_extended) {
    // Only escape sequences: a terminfo key that is a plain byte (kbs=^H) is
    // already decoded as that byte.
    if (seq.size() < 2 || seq[0] != '\x1b') return;
    extras_.push_back({std::string(seq), code, is_extended});
}

int KeyDecoder::next_key() {
    if (out_.empty()) return -1;
    const int k = out_.front();
    out_.pop_front();
    return k;
}

void KeyDecoder::feed(std::string_view bytes, long now_ms) {
    if (bytes.empty()) return;
    // Bytes whose wait has run out are settled before the new ones join: with a delay of 100, an
    // ESC held since 0 and a '[' fed at 100 give the Esc key and then '[', not the start of a
    // sequence.
    tick(now_ms);
    held_.append(bytes);
    decode(false);
    // What is still held starts its wait now.
    if (!held_.empty()) held_since_ = now_ms;
}

void KeyDecoder::tick(long now_ms) {
    if (!held_.empty() && now_ms - held_since_ >= esc_delay_) decode(true);
}

namespace {

std::uint8_t tilde_scan(int n) {
    switch (n) {
        case 1: case 7: return SCAN_HOME;
        case 2: return SCAN_INS;
        case 3: return SCAN_DEL;
        case 4: case 8: return SCAN_END;
        case 5: return SCAN_PGUP;
        case 6: return SCAN_PGDN;
        case 11: return SCAN_F1;
        case 12: return SCAN_F2;
        case 13: return SCAN_F3;
        case 14: return SCAN_F4;
        case 15: return SCAN_F5;
        case 17: return SCAN_F6;
        case 18: return SCAN_F7;
        case 19: return SCAN_F8;
        case 20: return SCAN_F9;
        case 21: return SCAN_F10;
        default: return 0;
    }
}

std::uint8_t final_scan(char f) {
    switch (f) {
        case 'A': return SCAN_UP;
        case 'B': return SCAN_DOWN;
        case 'C': return SCAN_RIGHT;
        case 'D': return SCAN_LEFT;
        case 'H': return SCAN_HOME;
        case 'F': return SCAN_END;
        case 'P': return SCAN_F1;
        case 'Q': return SCAN_F2;
        case 'R': return SCAN_F3;
        case 'S': return SCAN_F4;
        default: return 0;
    }
}

}  // namespace

// The result done means bytes were consumed, even if no key came of them; partial means all of
// held_ is one unfinished sequence, left untouched. decode relies on both.
KeyDecoder::Match KeyDecoder::try_escape() {
    // held_[0] is ESC.
    for (const Extra& e : extras_)
        if (held_.compare(0, e.seq.size(), e.seq) == 0) {
            held_.erase(0, e.seq.size());
            if (e.is_extended) extended(e.code);
            else key(e.code);
            return Match::done;
        }
    // Comes after the full matches, so an extra that begins a longer one wins at once, and before
    // the built-in rules, so they cannot cut an added sequence short.
    for (const Extra& e : extras_)
        if (held_.size() < e.seq.size() && e.seq.compare(0, held_.size(), held_) == 0)
            return Match::partial;
    if (held_.size() < 2) return Match::partial;
    const char second = held_[1];
    if (second == 'O') {  // SS3: one final byte, after parameters on some terminals
        size_t i = 2;
        while (i < held_.size() && held_[i] >= 0x30 && held_[i] <= 0x3F) ++i;
        if (i >= held_.size()) return Match::partial;
        const char f = held_[i];
        if (f < 0x40 || f > 0x7E) {  // not a sequence after all: drop what was seen
            // The offending byte is kept, as it may start something itself: in ESC O ESC, the
            // second ESC opens a new sequence.
            held_.erase(0, i);
            return Match::done;
        }
        held_.erase(0, i + 1);
        if (i > 2) return Match::done;  // a modified key: swallowed
        // Keypad letters run parallel to ASCII from '*': 'p' is 6 past 'j', so it gives 42 + 6 =
        // 48, the character '0'.
        if (f == 'M') key(13);                       // keypad Enter
        else if (f >= 'j' && f <= 'y') key('*' + (f - 'j'));  // application keypad
        else if (std::uint8_t s = final_scan(f)) extended(s);
        return Match::done;
    }
    if (second == '[') {
        if (held_.size() < 3) return Match::partial;
        // Tested before the general CSI scan, which would take the second '[' as a final byte and
        // let the letter through as typed.
        if (held_[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
            if (held_.size() < 4) return Match::partial;
            const char f = held_[3];
            held_.erase(0, 4);
            if (f >= 'A' && f <= 'E') extended(static_cast<std::uint8_t>(SCAN_F1 + (f - 'A')));
            return Match::done;
        }
        // CSI: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, final 0x40-0x7E.
        size_t i = 2;
        while (i < held_.size() && held_[i] >= 0x30 && held_[i] <= 0x3F) ++i;
        const size_t params_end = i;
        while (i < held_.size() && held_[i] >= 0x20 && held_[i] <= 0x2F) ++i;
        if (i >= held_.size()) return Match::partial;
        const char f = held_[i];
        if (f < 0x40 || f > 0x7E) {  // not a sequence after all: drop what was seen
            held_.erase(0, i);
            return Match::done;
        }
        const std::string params = held_.substr(2, params_end - 2);
        const bool plain = params_end == i;
        held_.erase(0, i + 1);
        if (!plain) return Match::done;
        // Modified keys give nothing: "3;5" fails the digits test and "1;5" is neither empty nor
        // "1", whereas ESC [ 15 ~ gives F5.
        if (f == '~') {
            if (!params.empty() && params.find_first_not_of("0123456789") == std::string::npos)
                if (std::uint8_t s = tilde_scan(std::atoi(params.c_str()))) extended(s);
        } else if (params.empty() || params == "1") {
            if (std::uint8_t s = final_scan(f)) extended(s);
        }
        return Match::done;
    }
    if (second == '\x1b') {  // Esc pressed twice: the first is a key of its own
        held_.erase(0, 1);
        key(27);
        return Match::done;
    }
    // ESC and one more byte (Alt+key): swallowed whole.
    held_.erase(0, 2);
    return Match::done;
}

KeyDecoder::Match KeyDecoder::try_utf8() {
    const auto lead = static_cast<std::uint8_t>(held_[0]);
    if (!utf8_) {  // a single-byte locale: take the byte as Latin-1
        held_.erase(0, 1);
        if (int c = cp437::from_unicode(lead); c >= 0) key(c);
        return Match::done;
    }
    size_t len = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) { len = 2; cp = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) { len = 3; cp = lead & 0x0F; }
    else if (lead >= 0xF0 && lead <= 0xF4) { len = 4; cp = lead & 0x07; }
    else { held_.erase(0, 1); return Match::done; }  // stray byte
    for (size_t i = 1; i < len; ++i) {
        if (i >= held_.size()) return Match::partial;
        const auto b = static_cast<std::uint8_t>(held_[i]);
        if ((b & 0xC0) != 0x80) {  // broken sequence: drop the lead, go on from here
            held_.erase(0, i);
            return Match::done;
        }
        // Each continuation byte adds six bits: for C3 A9, 3 << 6 | 0x29 is 0xE9, é.
        cp = (cp << 6) | (b & 0x3F);
    }
    held_.erase(0, len);
    // Codes below 0x80 are refused so that no multi-byte character passes for an ASCII or control
    // key; the overlong E0 81 81, for one, adds up to 0x41.
    if (int c = cp437::from_unicode(cp); c >= 0x80) key(c);
    return Match::done;
}

void KeyDecoder::decode(bool timed_out) {
    while (!held_.empty()) {
        const auto b = static_cast<std::uint8_t>(held_[0]);
        if (b == 0x1B) {
            const Match m = try_escape();
            if (m == Match::partial) {
                if (!timed_out) return;
                // Nothing more came: a lone Esc is the Esc key; a cut-off
                // sequence is dropped.
                if (held_.size() == 1) key(27);
                // No later key is lost here, since a partial match reaches to the end of held_.
                held_.clear();
                return;
            }
            continue;
        }
        if (b >= 0x80) {
            if (try_utf8() == Match::partial) {
                if (!timed_out) return;
                held_.clear();
                return;
            }
            continue;
        }
        held_.erase(0, 1);
        if (b == 0x00) { key(0); key(3); }
        else if (b == 0x7F || b == 0x08) key(8);
        else key(b);
    }
}

// The whole value must be a number from 0 to 10000: "50" is taken, while "50ms", an empty value or
// one too large for a long gives 100.
int esc_delay_from_env() {
    if (const char* s = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        const long v = std::strtol(s, &end, 10);
        if (end != s && *end == '\0' && v >= 0 && v <= 10000) return static_cast<int>(v);
    }
    return 100;
}

}  // namespace lanzor
