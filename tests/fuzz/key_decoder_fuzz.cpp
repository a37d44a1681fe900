// libFuzzer target for the key decoder. The input chooses the locale, the Esc
// delay, terminfo sequences, the bytes and when each read of them arrives;
// what must hold whatever arrives is checked, and a broken property aborts.
//
// Input: a config byte (bit 0 a single-byte locale, bits 1-3 the delay, bits
// 4-5 how many terminfo sequences follow), each sequence as a length byte, its
// bytes after the ESC and a code byte; then a count byte and that many timing
// bytes (low nibble: the read's length less one, high nibble: the gap before
// it, in parts of the delay or from 10 on in milliseconds), used in turn; the rest are the bytes typed. No timing bytes: one read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/cp437.h"
#include "console/terminal/key_decoder.h"

namespace {

using lanzor::KeyDecoder;
using Codes = std::vector<int>;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "key decoder property broken: %s\n", what);
    std::abort();
}
void require(bool ok, const char* what) {
    if (!ok) broken(what);
}

constexpr int kDelays[8] = {100, 1, 25, 0, 1000, 2, 50, 10000};

// The scan codes terminfo keys are registered with, as termcaps.cpp does:
// the grey keys and F1-F10, alone and with modifiers, and Shift+Tab.
constexpr std::uint8_t kScans[] = {59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  71,  72,  73,  75,  77,
                                   79,  80,  81,  82,  83,  15,  84,  85,  86,  87,  88,  89,  90,  91,  92,
                                   93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107,
                                   108, 109, 110, 111, 112, 113, 115, 116, 117, 118, 119, 132};
constexpr int kScanCount = sizeof kScans;

// What may follow an extended key's 0: Ctrl-Space's 3, a scan code terminfo
// may register, or Alt with a letter (16-25, 30-38, 44-50), a digit, - or =
// (120-131).
bool second_code(int c) {
    if (c == 3) return true;
    for (std::uint8_t s : kScans)
        if (c == s) return true;
    return (c >= 16 && c <= 25) || (c >= 30 && c <= 38) || (c >= 44 && c <= 50) || (c >= 120 && c <= 131);
}

struct Extra {
    std::string seq;
    std::uint8_t code;
    bool extended;
};
struct Read {
    long at;
    std::string bytes;
};

struct Input {
    bool utf8 = true;
    int delay = 100;
    std::vector<Extra> extras;
    std::vector<Read> reads;
    std::string bytes;  // everything typed, in order
};

bool is_prefix(const std::string& a, const std::string& b) {
    return a.size() < b.size() && b.compare(0, a.size(), a) == 0;
}

Input parse(const std::uint8_t* data, size_t size) {
    Input in;
    size_t i = 0;
    auto next = [&]() -> int { return i < size ? data[i++] : -1; };
    const int config = next();
    if (config < 0) return in;
    in.utf8 = (config & 1) == 0;
    in.delay = kDelays[(config >> 1) & 7];
    for (int n = (config >> 4) & 3; n > 0; --n) {
        const int len = next();
        if (len < 0) return in;
        std::string seq = "\x1b";
        for (int k = 0; k < 1 + len % 8 && i < size; ++k) seq += static_cast<char>(next());
        const int code = next();
        if (code < 0) return in;
        // terminfo's key sequences are prefix-free: with one a prefix of
        // another, which is taken would depend on how the bytes arrive.
        bool fits = true;
        for (const Extra& e : in.extras) fits = fits && !is_prefix(e.seq, seq) && !is_prefix(seq, e.seq);
        if (!fits) continue;
        if (code % (kScanCount + 1) == kScanCount) in.extras.push_back({seq, 13, false});  // keypad Enter
        else in.extras.push_back({seq, kScans[code % (kScanCount + 1)], true});
    }
    const int count = next();
    std::vector<std::uint8_t> timing;
    for (int k = 0; k < count && i < size; ++k) timing.push_back(static_cast<std::uint8_t>(next()));
    in.bytes.assign(reinterpret_cast<const char*>(data) + i, size - i);
    if (in.bytes.empty()) return in;
    if (timing.empty()) {
        in.reads.push_back({0, in.bytes});
        return in;
    }
    const long d = in.delay;
    long at = 0;
    for (size_t from = 0, t = 0; from < in.bytes.size(); ++t) {
        const std::uint8_t b = timing[t % timing.size()];
        const int gap = b >> 4;
        if (gap >= 1 && gap <= 5) at += gap * d / 6;  // well inside the delay
        else if (gap == 6) at += d > 0 ? d - 1 : 0;
        else if (gap == 7) at += d;
        else if (gap == 8) at += d + 1;
        else if (gap == 9) at += d * 2 + gap;  // well after it
        else if (gap >= 10) at += gap - 6;     // 4 to 9 ms: about Alt's window
        const size_t len = 1 + (b & 15);
        in.reads.push_back({at, in.bytes.substr(from, len)});
        from += len;
    }
    return in;
}

KeyDecoder make(const Input& in) {
    KeyDecoder d(in.delay, in.utf8);
    for (const Extra& e : in.extras) {
        if (e.extended) d.add_sequence(e.seq, e.code);
        else d.add_plain_sequence(e.seq, e.code);
    }
    return d;
}

// Takes every key the decoder has. Each code is 0-255, and an extended key's
// 0 comes with its second code already there: a getch after it never waits.
void drain(KeyDecoder& d, Codes& out) {
    while (d.has_key()) {
        const int k = d.next_key();
        require(k >= 0 && k <= 255, "a key code outside 0-255");
        out.push_back(k);
        if (k != 0) continue;
        require(d.has_key(), "an extended key's 0 came without its second code");
        const int second = d.next_key();
        require(second_code(second), "an extended key's 0 was followed by no scan code");
        out.push_back(second);
    }
    require(d.next_key() == -1, "next_key gave a key has_key did not report");
}

// Whether a byte right after ESC may go on with a sequence rather than be a
// key of its own.
bool goes_on_from_esc(const Input& in, char b) {
    if (b == '[' || b == 'O') return true;
    for (const Extra& e : in.extras)
        if (e.seq[1] == b) return true;
    return false;
}

// The reads as they come, nothing else; returns the time by which everything
// must have settled.
long decode_plain(KeyDecoder& d, const Input& in, long shift, Codes& out) {
    const std::vector<Read>& reads = in.reads;
    const int delay = in.delay;
    const long together = std::min(KeyDecoder::kTogetherMs, delay);
    bool lone_esc = false;  // the last read was a lone Esc with nothing held before it
    bool alt_esc = false;   // the last read was ESC ESC, with nothing held before it
    long last = shift;
    for (size_t r = 0; r < reads.size(); ++r) {
        const long at = reads[r].at + shift;
        const bool settles = lone_esc && at - last >= delay;
        // Esc, then a moment later a key that cannot go on from it: both keys.
        const bool esc_then_key =
            lone_esc && at - last > together && at - last < delay && !goes_on_from_esc(in, reads[r].bytes[0]);
        // ESC ESC and nothing more within the delay: Alt+Esc, no key.
        const bool alt_esc_alone = alt_esc && at - last >= delay;
        if (alt_esc_alone) {
            const size_t held = out.size();
            d.tick(at);
            drain(d, out);
            require(out.size() == held && !d.holding(), "Alt+Esc gave a key");
        }
        const size_t before = out.size();
        const bool was_holding = d.holding();
        d.feed(reads[r].bytes, at);
        drain(d, out);
        if (settles) require(out.size() > before && out[before] == 27, "a lone Esc did not become 27");
        if (esc_then_key)
            require(out.size() > before && out[before] == 27,
                    "Esc and a key a moment after it did not give 27 first");
        if (d.holding()) require(d.deadline() == at + delay, "held bytes wait other than the delay");
        lone_esc = !was_holding && reads[r].bytes == "\x1b";
        alt_esc = !was_holding && reads[r].bytes == "\x1b\x1b" && !goes_on_from_esc(in, '\x1b');
        last = at;
    }
    const long quiet = last + delay;
    const size_t before = out.size();
    d.tick(quiet);
    drain(d, out);
    if (lone_esc) require(out.size() == before + 1 && out[before] == 27, "a lone Esc did not become 27");
    if (alt_esc) require(out.size() == before, "Alt+Esc gave a key");
    require(!d.holding(), "bytes still held after the Esc delay has passed quietly");
    return quiet;
}

// The same bytes at the same times, but each read cut into several and the
// decoder polled just before and at every deadline, as the terminal's wait
// does. With a delay of 0 every read stands alone, so there reads stay whole.
void decode_cut_and_polled(KeyDecoder& d, const Input& in, const std::uint8_t* data, size_t size,
                           Codes& out) {
    std::uint32_t cuts = 2166136261u;  // FNV-1a of the input: a fixed but varied cutting
    for (size_t k = 0; k < size; ++k) cuts = (cuts ^ data[k]) * 16777619u;
    long now = 0;
    for (const Read& read : in.reads) {
        if (d.holding()) {
            const long dl = d.deadline();
            if (dl - 1 >= now && dl - 1 <= read.at) {
                const size_t before = out.size();
                d.tick(dl - 1);
                drain(d, out);
                require(out.size() == before && d.holding(), "held bytes settled too early");
            }
            if (dl >= now && dl <= read.at) {
                d.tick(dl);
                drain(d, out);
                require(!d.holding(), "held bytes outlived their deadline");
            }
        }
        size_t from = 0;
        while (from < read.bytes.size()) {
            cuts = cuts * 1103515245u + 12345u;
            size_t len = in.delay > 0 ? 1 + (cuts >> 16) % 4 : read.bytes.size();
            if (len > read.bytes.size() - from) len = read.bytes.size() - from;
            d.feed(std::string_view(read.bytes).substr(from, len), read.at);
            drain(d, out);
            from += len;
        }
        now = read.at;
    }
    d.tick(now + in.delay);
    drain(d, out);
    require(!d.holding(), "bytes still held after the Esc delay has passed quietly");
}

// What the decoder must give for bytes with no Esc in them: a key for each
// ASCII byte, and for text outside ASCII its CP437 code where it has one.
// False when the bytes are not such text, or when a read comes so late that
// it may cut a UTF-8 sequence in two.
bool plain_model(const Input& in, Codes& want) {
    bool joined = true;
    for (size_t r = 1; r < in.reads.size(); ++r)
        joined = joined && in.reads[r].at - in.reads[r - 1].at < in.delay;
    const std::string& s = in.bytes;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        if (b == 0x1b) return false;
        if (b < 0x80) {
            if (b == 0) {
                want.push_back(0);
                want.push_back(3);
            } else want.push_back(b == 0x7f ? 8 : b);
            ++i;
            continue;
        }
        if (!in.utf8) {
            if (int c = lanzor::cp437::from_unicode(b); c >= 0) want.push_back(c);
            ++i;
            continue;
        }
        // Only well-formed UTF-8 has one meaning; anything else is left to
        // the other properties.
        if (!joined) return false;
        size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (b < 0xC2 || b > 0xF4 || i + len > s.size()) return false;
        char32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (size_t k = 1; k < len; ++k) {
            const auto c = static_cast<std::uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (int c = lanzor::cp437::from_unicode(cp); c >= 0x80) want.push_back(c);
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const Input in = parse(data, size);
    if (in.reads.empty()) return 0;

    KeyDecoder a = make(in);
    Codes first;
    const long quiet = decode_plain(a, in, 0, first);
    require(first.size() <= 2 * in.bytes.size(), "more than two key codes for a byte");

    // Once everything has settled the decoder is as new: the same reads again
    // give the same keys.
    Codes again;
    decode_plain(a, in, quiet + 1, again);
    require(again == first, "what came before changed the keys after a quiet time");

    KeyDecoder b = make(in);
    Codes cut;
    decode_cut_and_polled(b, in, data, size, cut);
    require(cut == first, "the keys depend on how the bytes were cut into reads or polled");

    Codes want;
    if (plain_model(in, want)) require(first == want, "text without Esc did not give its codes");
    return 0;
}
