#pragma once
// A test backend that remembers the screen at the moment the terminal is
// handed to a child program (the game or the shell), which a Headless alone
// cannot show: the menu is put back before the handler returns.
#include "console/headless.h"
#include "console/screen.h"

namespace lanzor::test {

class Watching final : public Backend {
public:
    explicit Watching(Headless& inner) : inner_(inner) {}
    void present(const Screen& s) override { inner_.present(s); }
    bool key_waiting() override { return inner_.key_waiting(); }
    int read_key() override { return inner_.read_key(); }
    void sleep_ms(int ms) override { inner_.sleep_ms(ms); }
    void release_terminal() override;
    void reclaim_terminal() override { inner_.reclaim_terminal(); }
    void pause_after_child(const char* message) override { inner_.pause_after_child(message); }
    [[noreturn]] void terminate(int status) override { inner_.terminate(status); }
    [[noreturn]] void terminate_by_signal(int sig) override { inner_.terminate_by_signal(sig); }

    // The model as it stood at the last release_terminal().
    Screen shown;

private:
    Headless& inner_;
};

}  // namespace lanzor::test
