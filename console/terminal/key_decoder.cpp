#include "console/terminal/key_decoder.h"

#include <cstdlib>

#include "console/screen/cp437.h"

namespace lanzor {

KeyDecoder::KeyDecoder(int esc_delay_ms, bool utf8) : esc_delay_(esc_delay_ms), utf8_(utf8) {}

void KeyDecoder::add_sequence(std::string_view seq, std::uint8_t scan) { add_extra(seq, scan, true); }

void KeyDecoder::add_plain_sequence(std::string_view seq, std::uint8_t code) { add_extra(seq, code, false); }

void KeyDecoder::add_extra(std::string_view seq, std::uint8_t code, bool is_extended) {
    // Only escape sequences: a terminfo key that is a plain byte (kbs=^H) is
    // already decoded as that byte.
    if (seq.size() < 2 || seq[0] != '\x1b') return;
    extras_.push_back({std::string(seq), code, is_extended});
}

int KeyDecoder::next_key() {
    while (!out_.empty() && out_.front() == kNoCode) out_.pop_front();
    if (out_.empty()) return -1;
    const int k = out_.front();
    out_.pop_front();
    --codes_;
    return k;
}

void KeyDecoder::keep_press() {
    if (out_.empty() || out_.front() != kNoCode) return;
    out_.front() = 0;
    out_.insert(out_.begin() + 1, 0);
    codes_ += 2;
}

void KeyDecoder::feed(std::string_view bytes, long now_ms) {
    if (bytes.empty()) return;
    tick(now_ms);
    for (const char c : bytes) {
        take({c, now_ms, false});
        while (!again_.empty()) {
            const Byte b = again_.front();
            again_.pop_front();
            take(b);
        }
    }
    // What is still held starts its wait now.
    if (holding()) held_since_ = now_ms;
}

void KeyDecoder::tick(long now_ms) {
    if (holding() && now_ms - held_since_ >= esc_delay_) settle();
}

// Nothing more came in time: a lone Esc is the Esc key, Esc Esc is Alt+Esc,
// a cut-off character a press; a cut-off sequence or string is dropped.
void KeyDecoder::settle() {
    no_alt();
    if (match_.size() == 1 || state_ == State::esc) key(27);
    if (state_ == State::esc_esc || state_ == State::utf8) keyless();
    string_len_ = 0;
    string_long_ = false;
    match_.clear();
    state_ = State::ground;
}

namespace {

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// The VT220's F13-F20, sent for Shift+F3 to Shift+F10 by rxvt and the Linux
// console (their Shift+F1 and F2 are F11 and F12, and stay those).
std::uint8_t shifted_tilde_scan(int n) {
    switch (n) {
        case 25: return SCAN_F3;
        case 26: return SCAN_F4;
        case 28: return SCAN_F5;
        case 29: return SCAN_F6;
        case 31: return SCAN_F7;
        case 32: return SCAN_F8;
        case 33: return SCAN_F9;
        case 34: return SCAN_F10;
        default: return 0;
    }
}

// Alt with a key of the main block, as the BIOS reports it.
std::uint8_t alt_scan(char c) {
    static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr std::uint8_t kFirst[] = {16, 30, 44};
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (int r = 0; r < 3; ++r)
        if (const size_t at = kRows[r].find(c); at != std::string_view::npos)
            return static_cast<std::uint8_t>(kFirst[r] + at);
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(SCAN_ALT_1 + (c - '1'));
    if (c == '0') return SCAN_ALT_0;
    if (c == '-') return SCAN_ALT_MINUS;
    if (c == '=') return SCAN_ALT_EQUALS;
    return 0;
}

// A key's parameters: none, n, or n;m (m xterm's modifier). n is -1 when
// absent, m 1 when absent; numbers past 1000 are kept at 1000, which is no
// key.
bool key_params(std::string_view p, int& n, int& m) {
    n = -1;
    m = 1;
    int* into = &n;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == ';' && into == &n && n >= 0 && i + 1 < p.size()) {
            into = &m;
            m = 0;
        } else if (c >= '0' && c <= '9') {
            *into = *into < 0 ? c - '0' : std::min(*into * 10 + (c - '0'), 1000);
        } else {
            return false;
        }
    }
    // xterm sends a modifier only when one is held: 1;1R is a cursor
    // position report, not F3.
    return m >= 2 || into == &n;
}

// A cursor position report "row;column", on a row past the first: xterm's
// Shift+F3 and the like are CSI 1;m R.
bool cursor_report(std::string_view p, int& row, int& column) {
    const size_t semi = p.find(';');
    if (semi == p.npos || semi == 0 || semi + 1 == p.size()) return false;
    row = column = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (i == semi) continue;
        if (p[i] < '0' || p[i] > '9') return false;
        int& v = i < semi ? row : column;
        v = std::min(v * 10 + (p[i] - '0'), 100000);
    }
    return row >= 2 && column >= 1;
}

// Alt with a function key the terminal's own sequence gave, plain or with
// Shift or Ctrl: Alt counts first. 0 for any other key.
std::uint8_t alt_of(std::uint8_t scan) {
    for (const std::uint8_t first : {SCAN_F1, SCAN_SHIFT_F1, SCAN_CTRL_F1, SCAN_ALT_F1})
        if (scan >= first && scan < first + 10)
            return static_cast<std::uint8_t>(SCAN_ALT_F1 + (scan - first));
    return 0;
}

std::uint8_t with_mods(std::uint8_t scan, int mods) {
    if (scan == 0 || mods < 0) return 0;
    if (scan >= SCAN_F1 && scan <= SCAN_F10) {
        // The BIOS looks at Alt first, then Ctrl, then Shift.
        const int i = scan - SCAN_F1;
        if (mods & kAlt) return static_cast<std::uint8_t>(SCAN_ALT_F1 + i);
        if (mods & kCtrl) return static_cast<std::uint8_t>(SCAN_CTRL_F1 + i);
        if (mods & kShift) return static_cast<std::uint8_t>(SCAN_SHIFT_F1 + i);
        return scan;
    }
    if (mods & kAlt) return 0;  // Alt with a grey key: the enhanced keyboard's alone
    if (mods & kCtrl) {
        switch (scan) {
            case SCAN_LEFT: return SCAN_CTRL_LEFT;
            case SCAN_RIGHT: return SCAN_CTRL_RIGHT;
            case SCAN_HOME: return SCAN_CTRL_HOME;
            case SCAN_END: return SCAN_CTRL_END;
            case SCAN_PGUP: return SCAN_CTRL_PGUP;
            case SCAN_PGDN: return SCAN_CTRL_PGDN;
            default: return 0;  // Ctrl+Up, Down, Ins, Del: enhanced too
        }
    }
    return scan;  // Shift with a grey key is the key itself
}

// xterm's modifier parameter as Shift, Alt and Ctrl; -1 when out of range.
int mods_of(int m) {
    if (m < 1 || m > 16) return -1;
    const int b = m - 1;
    return (b & 7) | ((b & 8) ? kAlt : 0);
}

std::uint8_t tilde_scan(int n) {
    switch (n) {
        case 1:
        case 7: return SCAN_HOME;
        case 2: return SCAN_INS;
        case 3: return SCAN_DEL;
        case 4:
        case 8: return SCAN_END;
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

std::uint8_t modified_scan(std::uint8_t scan, int modifier) { return with_mods(scan, mods_of(modifier)); }

// Terminfo keys first: from an ESC, bytes are kept while they may still be
// one; once they cannot, they are decoded again the built-in way.
void KeyDecoder::take(Byte b) {
    if (!match_.empty()) {
        match_.push_back(b);
        bool longer = false;
        for (const Extra& e : extras_) {
            if (e.seq.size() < match_.size()) continue;
            size_t i = 0;
            while (i < match_.size() && e.seq[i] == match_[i].b) ++i;
            if (i < match_.size()) continue;
            if (e.seq.size() > i) {
                longer = true;
                continue;
            }
            match_.clear();
            const bool alt = with_alt(b.at);
            const std::uint8_t code = !alt ? e.code : e.is_extended ? alt_of(e.code) : 0;
            if (code == 0) keyless();
            else if (e.is_extended) extended(code);
            else key(code);
            return;
        }
        if (longer) return;
        match_.front().no_extras = true;
        for (auto it = match_.rbegin(); it != match_.rend(); ++it) again(*it);
        match_.clear();
        return;
    }
    if (state_ == State::ground && b.b == '\x1b' && !b.no_extras && !extras_.empty()) {
        match_.push_back(b);
        return;
    }
    step(b);
}

void KeyDecoder::begin_params() {
    params_len_ = 0;
    params_long_ = false;
    intermediates_ = false;
}

void KeyDecoder::param(char c) {
    if (params_len_ < kParamCap) params_[params_len_++] = c;
    else params_long_ = true;
}

// ESC ESC and a key's sequence: true when it all came together, which is
// Alt; else the first ESC was the Esc key.
bool KeyDecoder::with_alt(long at) {
    if (!alt_) return false;
    alt_ = false;
    if (at - alt_at_ <= std::min(kTogetherMs, esc_delay_)) return true;
    key(27);
    return false;
}

// ESC ESC and what is no key: the first ESC was the Esc key.
void KeyDecoder::no_alt() {
    if (!alt_) return;
    alt_ = false;
    key(27);
}

// xterm's CSI 1;m X and CSI n;m ~, and urxvt's n^ (Ctrl), n$ (Shift), n@
// (Ctrl+Shift) and a-d (Shift+arrow). F11, F12 and keypad 5 are keys too,
// with no code. at: when the final byte came.
void KeyDecoder::end_csi(char f, long at) {
    const std::string_view params(params_, params_len_);
    int n = 0, m = 0;
    const bool report = !intermediates_ && !params_long_ && f == 'R' && cursor_report(params, n, m);
    if (report) {
        if (columns_.size() == kColumnsKept) columns_.pop_front();
        columns_.push_back(m);
    }
    if (report || intermediates_ || params_long_ || !key_params(params, n, m)) {
        no_alt();
        return;
    }
    int mods = mods_of(m);
    std::uint8_t s = 0;
    bool is_key = false;
    if (f == '~' || ((f == '^' || f == '$' || f == '@') && params.find(';') == params.npos)) {
        if (f == '^') mods |= kCtrl;
        else if (f == '$') mods |= kShift;
        else if (f == '@') mods |= kCtrl | kShift;
        s = tilde_scan(n);
        if (s == 0 && (s = shifted_tilde_scan(n)) != 0) mods |= kShift;
        is_key = n == 23 || n == 24;
    } else if (f >= 'a' && f <= 'd' && params.empty()) {
        s = final_scan(static_cast<char>(f - 'a' + 'A'));
        mods = kShift;
    } else if (f == 'Z' && params.empty()) {
        s = SCAN_SHIFT_TAB;
    } else if (n == -1 || n == 1) {
        s = final_scan(f);
        is_key = f == 'E';
    }
    if (s == 0 && !is_key) {
        no_alt();
        return;
    }
    if (with_alt(at)) mods |= kAlt;
    if (std::uint8_t k = with_mods(s, mods)) extended(k);
    else keyless();
}

// ESC O X, its modified forms ESC O m X and ESC O 1;m X, and urxvt's
// Ctrl+arrows ESC O a-d. at: when the final byte came.
void KeyDecoder::end_ss3(char f, long at) {
    const std::string_view params(params_, params_len_);
    int n = 0, m = 0;
    if (params_long_ || !key_params(params, n, m) || (params.find(';') != params.npos && n != 1)) {
        no_alt();
        return;
    }
    if (params.empty()) {
        int plain = -1;
        if (f == 'M') plain = 13;                                // keypad Enter
        else if (f >= 'j' && f <= 'y') plain = '*' + (f - 'j');  // application keypad
        if (plain >= 0) {
            if (with_alt(at)) keyless();  // Alt with the keypad: no key
            else key(plain);
            return;
        }
        if (f >= 'a' && f <= 'd') {
            f = static_cast<char>(f - 'a' + 'A');
            m = 1 + kCtrl;
        }
    } else if (params.find(';') == params.npos) {
        m = n;
    }
    const std::uint8_t s = final_scan(f);
    if (s == 0 && f != 'E') {
        no_alt();
        return;
    }
    int mods = mods_of(m);
    if (with_alt(at)) mods |= kAlt;
    if (std::uint8_t k = with_mods(s, mods)) extended(k);
    else keyless();
}

// The built-in forms, one byte at a time, by the state the bytes before
// have left. A byte that cannot go on with what is held ends it and is
// decoded afresh.
void KeyDecoder::step(Byte in) {
    switch (state_) {
        case State::ground: return step_ground(in);
        case State::esc: return step_esc(in);
        case State::esc_esc: return step_esc_esc(in);
        case State::csi_start: return step_csi_start(in);
        case State::csi: return step_csi(in);
        case State::linux_fkey: return step_linux_fkey(in);
        case State::x10_mouse: return step_x10_mouse(in);
        case State::ss3: return step_ss3(in);
        case State::string: return step_string(in);
        case State::string_esc: return step_string_esc(in);
        case State::utf8: return step_utf8(in);
    }
}

namespace {
std::uint8_t byte_of(char c) { return static_cast<std::uint8_t>(c); }
}  // namespace

// Nothing held: a key of one byte, or the start of a sequence or of a
// UTF-8 character.
void KeyDecoder::step_ground(Byte in) {
    const std::uint8_t u = byte_of(in.b);
    if (u == 0x1B) {
        state_ = State::esc;
        esc_at_ = in.at;
    } else if (u >= 0x80 && !utf8_) {  // a single-byte locale: the byte is Latin-1
        if (int k = cp437::from_unicode(u); k >= 0) key(k);
        else keyless();
    } else if (u >= 0x80) {
        if (u >= 0xC2 && u <= 0xDF) {
            left_ = 1;
            cp_ = u & 0x1F;
        } else if (u >= 0xE0 && u <= 0xEF) {
            left_ = 2;
            cp_ = u & 0x0F;
        } else if (u >= 0xF0 && u <= 0xF4) {
            left_ = 3;
            cp_ = u & 0x07;
        } else return keyless();  // stray byte
        state_ = State::utf8;
    } else if (u == 0x00) {
        key(0);
        key(3);
    } else if (u == 0x7F || u == 0x08) {
        key(8);
    } else {
        key(u);
    }
}

// After ESC: a sequence, a string, Alt with a key, or a key of its own.
void KeyDecoder::step_esc(Byte in) {
    const char c = in.b;
    if (c == '[') {
        state_ = State::csi_start;
        begin_params();
    } else if (c == 'O') {
        state_ = State::ss3;
        begin_params();
    } else if (!together(in)) {
        // A key typed a moment after Esc: Esc is a key of its own.
        key(27);
        state_ = State::ground;
        again(in);
    } else if (byte_of(c) == 0x1B) {
        state_ = State::esc_esc;
        alt_at_ = esc_at_;
        esc_at_ = in.at;
    } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
        state_ = State::string;
    } else {
        state_ = State::ground;  // Alt+key
        if (std::uint8_t s = alt_scan(c)) extended(s);
        else keyless();
    }
}

// More came within the delay after ESC ESC: the second ESC begins what
// follows. A key's sequence decides at its end whether it is Alt's; before
// anything else the first ESC was the Esc key.
void KeyDecoder::step_esc_esc(Byte in) {
    state_ = State::ground;
    if (in.b == '[' || in.b == 'O') alt_ = true;
    else key(27);
    again(in);
    again({'\x1b', esc_at_, false});
}

// ESC [ and its first byte: the Linux console's F-keys and the X10 mouse
// have forms of their own.
void KeyDecoder::step_csi_start(Byte in) {
    if (in.b == '[') {  // Linux console F1-F5: ESC [ [ A..E
        state_ = State::linux_fkey;
        return;
    }
    if (in.b == 'M') {  // X10 mouse: three raw bytes follow
        no_alt();
        state_ = State::x10_mouse;
        left_ = 3;
        return;
    }
    state_ = State::csi;
    step_csi(in);
}

// Parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, final 0x40-0x7E.
void KeyDecoder::step_csi(Byte in) {
    const char c = in.b;
    const std::uint8_t u = byte_of(c);
    if (u >= 0x30 && u <= 0x3F && !intermediates_) {
        param(c);
    } else if (c == '$' && !intermediates_ && params_len_ > 0 && !params_long_ &&
               std::string_view(params_, params_len_).find_first_not_of("0123456789") ==
                   std::string_view::npos) {
        // urxvt's Shift form ends at the $ after a lone number; DEC's
        // replies with a $ in them carry two.
        state_ = State::ground;
        end_csi(c, in.at);
    } else if (u >= 0x20 && u <= 0x2F) {
        intermediates_ = true;
    } else if (u >= 0x40 && u <= 0x7E) {
        state_ = State::ground;
        end_csi(c, in.at);
    } else {
        state_ = State::ground;
        no_alt();
        again(in);
    }
}

void KeyDecoder::step_linux_fkey(Byte in) {
    const char c = in.b;
    state_ = State::ground;
    if (c >= 'A' && c <= 'E')
        extended(with_mods(static_cast<std::uint8_t>(SCAN_F1 + (c - 'A')), with_alt(in.at) ? kAlt : 0));
    else no_alt();
}

void KeyDecoder::step_x10_mouse(Byte) {
    if (--left_ == 0) state_ = State::ground;
}

// ESC O: one final byte, after parameters on some terminals.
void KeyDecoder::step_ss3(Byte in) {
    const char c = in.b;
    const std::uint8_t u = byte_of(c);
    if (u >= 0x30 && u <= 0x3F) {
        param(c);
    } else if (u >= 0x40 && u <= 0x7E) {
        state_ = State::ground;
        end_ss3(c, in.at);
    } else {
        state_ = State::ground;
        no_alt();
        again(in);
    }
}

// OSC, DCS, APC, PM or SOS: skipped up to BEL or ST.
void KeyDecoder::step_string(Byte in) {
    const std::uint8_t u = byte_of(in.b);
    if (u == 0x07) {
        state_ = State::ground;
        end_string();
    } else if (u == 0x1B) {
        state_ = State::string_esc;
        esc_at_ = in.at;
    } else {
        string_byte(in.b);
    }
}

// ESC inside a string: ST, or the start of something new.
void KeyDecoder::step_string_esc(Byte in) {
    state_ = State::ground;
    if (in.b == '\\') {  // ST
        end_string();
        return;
    }
    // The string was cut short: its ESC begins something new.
    string_len_ = 0;
    string_long_ = false;
    again(in);
    again({'\x1b', esc_at_, false});
}

// A UTF-8 character's continuation bytes.
void KeyDecoder::step_utf8(Byte in) {
    const std::uint8_t u = byte_of(in.b);
    if ((u & 0xC0) != 0x80) {  // broken sequence: drop the lead, go on from here
        state_ = State::ground;
        keyless();
        again(in);
        return;
    }
    cp_ = (cp_ << 6) | (u & 0x3F);
    if (--left_ > 0) return;
    state_ = State::ground;
    if (int k = cp437::from_unicode(cp_); k >= 0x80) key(k);
    else keyless();
}

void KeyDecoder::string_byte(char c) {
    if (string_len_ < kStringCap) string_[string_len_++] = c;
    else string_long_ = true;
}

// The answer to the cursor shape query is "1$r" (xterm, the VT420) or "0$r"
// (DEC's manual) and then the DECSCUSR that would set the shape, "Ps q".
// Other strings, and a "0$r" with nothing after it, say nothing of it.
void KeyDecoder::end_string() {
    const std::string_view s(string_, string_len_);
    const bool was_long = string_long_;
    string_len_ = 0;
    string_long_ = false;
    if (was_long || s.size() < 6 || (s[0] != '0' && s[0] != '1') || s.substr(1, 2) != "$r" ||
        s.substr(s.size() - 2) != " q")
        return;
    const std::string_view ps = s.substr(3, s.size() - 5);
    if (ps.size() == 1 && ps[0] >= '0' && ps[0] <= '6') cursor_style_ = ps[0] - '0';
}

int KeyDecoder::take_cursor_style() {
    const int style = cursor_style_;
    cursor_style_ = -1;
    return style;
}

int KeyDecoder::take_cursor_column() {
    if (columns_.empty()) return -1;
    const int column = columns_.front();
    columns_.pop_front();
    return column;
}

int esc_delay_from_env() {
    if (const char* s = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        const long v = std::strtol(s, &end, 10);
        if (end != s && *end == '\0' && v >= 0 && v <= 10000) return static_cast<int>(v);
    }
    return 100;
}

}  // namespace lanzor
