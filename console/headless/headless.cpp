#include "console/headless/headless.h"

#include <algorithm>

namespace lanzor {

namespace {
// A program that sleeps this long with no key left to come would wait forever.
constexpr long kIdleLimitMs = 3600L * 1000;
}  // namespace

Headless& Headless::type(std::string_view bytes) {
    last_at_ += decoder_.esc_delay() + 1;
    chunks_.push_back({last_at_, std::string(bytes)});
    return *this;
}

Headless& Headless::type_at(long at_ms, std::string_view bytes) {
    last_at_ = at_ms;
    chunks_.push_back({at_ms, std::string(bytes)});
    return *this;
}

void Headless::present(const Screen& screen) {
    ++presents;
    shown = screen.version();
    bells = screen.bells();
}

// Chunks reach the decoder in time order, each at its own time, so a held Esc
// is settled (or joined by what follows) as it would be for a program that
// reads as soon as bytes arrive.
void Headless::arrive_due() {
    while (next_ < chunks_.size() && chunks_[next_].at <= now_) {
        decoder_.tick(chunks_[next_].at);
        decoder_.feed(chunks_[next_].bytes, chunks_[next_].at);
        ++next_;
    }
    decoder_.tick(now_);
}

// As the terminal's: any press, one without a code too, which the next
// read_key then takes.
bool Headless::key_waiting() {
    arrive_due();
    // Held bytes are not a key yet: they may be a sequence that is swallowed.
    if (!decoder_.has_press()) return false;
    decoder_.keep_press();
    return true;
}

// Bytes whose time has come have been read, as the terminal's reads would
// have taken them in while the program worked.
bool Headless::key_ready() {
    arrive_due();
    return decoder_.has_key();
}

int Headless::read_key() {
    for (;;) {
        arrive_due();
        if (decoder_.has_key()) return decoder_.next_key();
        // Wait for whichever comes first: the next bytes, or the held
        // bytes' deadline.
        long until = decoder_.holding() ? decoder_.deadline() : -1;
        if (next_ < chunks_.size() && (until < 0 || chunks_[next_].at < until)) until = chunks_[next_].at;
        if (until < 0) throw ScriptDry{};
        now_ = std::max(now_, until);
    }
}

void Headless::check_idle() const {
    if (next_ == chunks_.size() && !decoder_.has_key() && now_ > last_at_ + kIdleLimitMs) throw ScriptDry{};
}

void Headless::sleep_ms(int ms) {
    sleeps.push_back(ms);
    now_ += ms;
    check_idle();
}

bool Headless::wait_key(int ms) {
    key_waits.push_back(ms);
    const long until = now_ + std::max(ms, 0);
    for (;;) {
        arrive_due();
        if (decoder_.has_press()) {
            decoder_.keep_press();
            return true;
        }
        if (now_ >= until) break;
        // Up to the next moment a key may come: bytes arriving, or held
        // bytes settling.
        long next = until;
        if (decoder_.holding()) next = std::min(next, decoder_.deadline());
        if (next_ < chunks_.size()) next = std::min(next, chunks_[next_].at);
        now_ = std::max(next, now_ + 1);
    }
    check_idle();
    return false;
}

void Headless::terminate(int status) { throw ProgramExit{status, 0}; }

void Headless::terminate_by_signal(int sig) { throw ProgramExit{128 + sig, sig}; }

}  // namespace lanzor
