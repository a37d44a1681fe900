#pragma once
// The scripted backend every screen is tested through: terminal bytes in,
// by a script, through the real key decoder; the model's cells out; and a
// fake clock. The tests and the picker benchmark link it, never the program.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/backend.h"
#include "console/screen/screen.h"
#include "console/terminal/key_decoder.h"

namespace lanzor {

// The script ran out while the program still wanted a key: a test failure,
// never a hang.
struct ScriptDry : std::runtime_error {
    ScriptDry() : std::runtime_error("headless key script ran dry") {}
};

// The program ended through exit() or a signal; carries the status (or the
// signal) instead of ending the test process.
struct ProgramExit {
    int status = 0;
    int signal = 0;
};

// A backend for tests: scripted terminal bytes in, through the real key
// decoder, and the model's cells out. Time is a fake clock that only delay()
// and waiting for a key advance; a wait cut short by a key ends at the time
// the key became one.
class Headless final : public Backend {
public:
    // Bytes that arrive together, as one read from the terminal, the Esc
    // timeout and 1 ms after the chunk scripted before them (whether type or
    // type_at gave that one its time), so they never join it into one key.
    Headless& type(std::string_view bytes);
    // Bytes that arrive at fake time at_ms (ms since the start).
    Headless& type_at(long at_ms, std::string_view bytes);

    void present(const Screen& screen) override;
    bool key_waiting() override;
    bool key_ready() override;
    int read_key() override;
    void sleep_ms(int ms) override;
    bool wait_key(int ms) override;
    void release_terminal() override { ++releases; }
    void reclaim_terminal() override { ++reclaims; }
    // Recorded only: a test reads what would have been shown.
    void pause_after_child(const char* message) override { pauses.emplace_back(message); }
    [[noreturn]] void terminate(int status) override;
    [[noreturn]] void terminate_by_signal(int sig) override;

    long now() const { return now_; }
    bool script_done() const { return next_ == chunks_.size() && !decoder_.has_key(); }

    // What the backend saw.
    int presents = 0;
    std::uint64_t shown = 0;  // the version of the screen presented last
    int releases = 0;
    int reclaims = 0;
    long bells = 0;
    std::vector<int> sleeps;          // every delay, in ms
    std::vector<int> key_waits;       // every wait_key, in ms asked for
    std::vector<std::string> pauses;  // every pause_after_child message

private:
    struct Chunk {
        long at;
        std::string bytes;
    };
    void arrive_due();
    void check_idle() const;

    KeyDecoder decoder_{100};
    std::vector<Chunk> chunks_;
    size_t next_ = 0;
    long now_ = 0;
    long last_at_ = 0;
};

}  // namespace lanzor
