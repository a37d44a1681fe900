#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/keys.h"

namespace lanzor {

// Turns the bytes a terminal sends into the key codes a DOS getch gives.
// Pure: it is fed bytes and told when they arrived, so the Esc timeout is
// testable, and what it gives depends on the bytes and those times alone,
// never on how they were cut into reads.
//
// Printable ASCII is itself; CR is 13; DEL and BS are 8; other control bytes
// are their codes; NUL (Ctrl-Space) is 0 then 3. Escape sequences for arrows,
// Home/End/PgUp/PgDn/Ins/Del, F1-F10 and Shift+Tab give 0 then the scan code,
// with Shift, Ctrl or Alt (xterm's modifier parameter, urxvt's forms) as DOS
// gave them: Shift with a grey key is the key itself, and a combination DOS
// had only on the enhanced keyboard (Ctrl+Up, Alt+Home, F11) is no key. Any
// other sequence is swallowed whole, and so are the terminal's strings (OSC,
// DCS, APC, PM, SOS, up to ST or BEL) and mouse reports. A string that
// answers the cursor shape query (DECRQSS for DECSCUSR) is noted for
// take_cursor_style(), and a cursor position report (CPR) on a row past
// the first, which no key looks like, for take_cursor_column().
//
// Esc and a byte that arrives within kTogetherMs of it is Alt+key: a letter,
// a digit, - or = give 0 and DOS's scan code, anything else nothing. Esc and
// a byte that comes later and cannot go on with a sequence is Esc and then
// that key. Esc Esc together is Alt+Esc, no key, unless more follows within
// esc_delay_ms. Esc Esc and a key's sequence, all within kTogetherMs of the
// first Esc, is that key with Alt (urxvt's Alt+Down is ESC ESC [ B); when the
// rest comes later, the first was the Esc key, and the second begins what
// follows. Anything else after Esc Esc: Esc, then the rest afresh. A lone Esc
// becomes 27 once esc_delay_ms has passed with nothing after it; a sequence
// or string that stalls that long is dropped. Multi-byte UTF-8 becomes its
// CP437 code, or nothing when CP437 lacks it.
//
// A key pressed that gives no code (a character CP437 lacks, a key DOS had
// not) is still a press: has_press() sees it, has_key() and next_key() do
// not. The terminal's answers and reports are no press.
//
// A byte is decoded again only a bounded number of times: the bytes held
// while they may be a terminfo key (no more than its longest) once they are
// none, and a byte that cannot go on with the sequence before it, which then
// starts afresh. What is kept of a sequence or string is capped, so one that
// never ends costs time in line with its length and no memory.
class KeyDecoder {
public:
    // A terminal writes Alt's Esc and its key at once; a person's keys are
    // tens of milliseconds apart at the least.
    static constexpr int kTogetherMs = 5;

    explicit KeyDecoder(int esc_delay_ms = 100, bool utf8 = true);

    // An extra sequence for an extended key (from terminfo); matched before the
    // built-in forms. add_plain_sequence is for a sequence that stands for an
    // ordinary key code, such as the keypad's Enter.
    void add_sequence(std::string_view seq, std::uint8_t scan);
    void add_plain_sequence(std::string_view seq, std::uint8_t code);

    void feed(std::string_view bytes, long now_ms);
    // Time has passed: a held Esc (or a partial sequence) that has waited
    // esc_delay_ms is settled. feed() settles it first too, so bytes that come
    // after the timeout never join a stale Esc.
    void tick(long now_ms);

    bool has_key() const { return codes_ > 0; }
    int next_key();  // -1 when none; presses without a code are passed over
    // A key was pressed, whether or not it gives a code.
    bool has_press() const { return !out_.empty(); }
    // Where the next press gives no code, it becomes the extended key 0, 0:
    // for a reader told that a key is waiting (kbhit), whose getch must then
    // take it rather than wait. A screen acts on no scan code 0.
    void keep_press();
    // Bytes are held waiting for more; deadline() tells until when.
    bool holding() const { return !match_.empty() || state_ != State::ground; }
    long deadline() const { return held_since_ + esc_delay_; }
    int esc_delay() const { return esc_delay_; }
    // The cursor shape (0-6) the terminal last answered with, once; -1 when
    // no answer came since the last call.
    int take_cursor_style();
    // The column of the oldest cursor position report not yet taken; -1 when
    // none is waiting. Only the last few are kept.
    int take_cursor_column();

private:
    enum class State {
        ground,
        esc,         // ESC seen
        esc_esc,     // ESC ESC together: Alt+Esc, unless more follows
        csi_start,   // ESC [
        csi,         // ESC [ and parameter or intermediate bytes
        linux_fkey,  // ESC [ [
        x10_mouse,   // ESC [ M and the raw bytes still to come
        ss3,         // ESC O and parameter bytes
        string,      // OSC, DCS, APC, PM or SOS: skipped up to ST or BEL
        string_esc,  // ESC inside a string: ST, or the start of something new
        utf8,        // a UTF-8 lead byte and the continuation bytes still to come
    };
    struct Byte {
        char b;
        long at;
        bool no_extras;  // an ESC whose terminfo match has already failed
    };

    void take(Byte b);
    void step(Byte b);
    // One byte in each state.
    void step_ground(Byte in);
    void step_esc(Byte in);
    void step_esc_esc(Byte in);
    void step_csi_start(Byte in);
    void step_csi(Byte in);
    void step_linux_fkey(Byte in);
    void step_x10_mouse(Byte in);
    void step_ss3(Byte in);
    void step_string(Byte in);
    void step_string_esc(Byte in);
    void step_utf8(Byte in);
    void again(Byte b) { again_.push_front(b); }
    void settle();
    void begin_params();
    void param(char c);
    void end_csi(char final, long at);
    void end_ss3(char final, long at);
    bool with_alt(long at);
    void no_alt();
    void key(int code) {
        out_.push_back(code);
        ++codes_;
    }
    void extended(std::uint8_t scan) {
        key(0);
        key(scan);
    }
    // A press without a code; one stands for several in a row.
    void keyless() {
        if (out_.empty() || out_.back() != kNoCode) out_.push_back(kNoCode);
    }
    // Whether a byte came with the ESC before it, as one key's bytes do.
    bool together(const Byte& b) const { return b.at - esc_at_ <= std::min(kTogetherMs, esc_delay_); }

    void add_extra(std::string_view seq, std::uint8_t code, bool is_extended);

    struct Extra {
        std::string seq;
        std::uint8_t code;
        bool is_extended;
    };
    std::vector<Extra> extras_;
    // Bytes from an ESC on while they may still be a terminfo key: no longer
    // than the longest of those keys.
    std::vector<Byte> match_;
    // Bytes already taken that are to be decoded again, before any new one.
    std::deque<Byte> again_;

    State state_ = State::ground;
    long esc_at_ = 0;  // when the ESC that began the sequence arrived
    // After ESC ESC, the sequence that the second began: Alt with its key if
    // it all came within kTogetherMs of the first, which arrived at alt_at_.
    bool alt_ = false;
    long alt_at_ = 0;
    // Only the parameters a key can have are kept; longer ones mark the
    // sequence as no key.
    static constexpr std::size_t kParamCap = 16;
    char params_[kParamCap] = {};
    std::size_t params_len_ = 0;
    bool params_long_ = false;
    bool intermediates_ = false;
    // The start of the string being skipped: enough for a cursor shape
    // answer, which is all that is looked for in one.
    static constexpr std::size_t kStringCap = 16;
    char string_[kStringCap] = {};
    std::size_t string_len_ = 0;
    bool string_long_ = false;
    int cursor_style_ = -1;
    static constexpr std::size_t kColumnsKept = 4;
    std::deque<int> columns_;
    void string_byte(char c);
    void end_string();
    int left_ = 0;     // bytes still to come in a mouse report or a UTF-8 character
    char32_t cp_ = 0;  // the UTF-8 character so far

    long held_since_ = 0;
    static constexpr int kNoCode = -2;  // in out_: a press that gives no code
    std::deque<int> out_;
    std::size_t codes_ = 0;  // the entries of out_ that are codes
    int esc_delay_;
    bool utf8_;
};

// DOS's scan code for an extended key pressed with modifiers, given as
// xterm's modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8 as Alt);
// 0 when DOS had no such key.
std::uint8_t modified_scan(std::uint8_t scan, int modifier);

// The Esc timeout: ESCDELAY milliseconds when that variable holds a number,
// else 100.
int esc_delay_from_env();

}  // namespace lanzor
