#pragma once
#include <memory>
#include <string>

#include "backend.h"

namespace lanzor {

// The real terminal: raw termios input through the key decoder, the screen
// model shown through the ANSI writer, signals handled so that every way out
// restores the terminal.
class Terminal final : public Backend {
public:
    // Takes over the terminal on standard input and output. On failure
    // returns nullptr and puts the reason in *why.
    static std::unique_ptr<Terminal> open(std::string* why);
    ~Terminal() override;

    void present(const Screen& screen) override;
    bool key_waiting() override;
    int read_key() override;
    void sleep_ms(int ms) override;
    void release_terminal() override;
    void reclaim_terminal() override;
    void pause_after_child(const char* message) override;
    [[noreturn]] void terminate(int status) override;
    [[noreturn]] void terminate_by_signal(int sig) override;

    struct Impl;

private:
    explicit Terminal(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace lanzor
