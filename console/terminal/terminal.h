#pragma once
#include <memory>
#include <string>

#include "console/screen/backend.h"

namespace lanzor {

// The real terminal: raw termios input through the key decoder, the screen
// model shown through the ANSI writer, signals handled so that every way out
// restores the terminal.
class Terminal final : public Backend {
public:
    // What every way out runs first, a fatal signal's too (so it must be
    // async-signal-safe): the caller's clean-up, such as its files.
    using Cleanup = void (*)();
    // Takes over the terminal on standard input and output. On failure
    // returns nullptr and puts the reason in *why.
    static std::unique_ptr<Terminal> open(Cleanup cleanup, std::string* why);
    ~Terminal() override;

    void present(const Screen& screen) override;
    bool key_waiting() override;
    bool key_ready() override;
    int read_key() override;
    void sleep_ms(int ms) override;
    bool wait_key(int ms) override;
    void release_terminal() override;
    void reclaim_terminal() override;
    void pause_after_child(const char* message) override;
    [[noreturn]] void terminate(int status) override;
    [[noreturn]] void terminate_by_signal(int sig) override;

private:
    struct Impl;
    explicit Terminal(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace lanzor
