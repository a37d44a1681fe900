#pragma once
// A backend that hands every call on to a Headless, for a test backend that
// watches some of the calls and overrides only those.
#include "console/headless/headless.h"

namespace lanzor::test {

class Forwarding : public Backend {
public:
    Forwarding() = default;
    explicit Forwarding(Headless& inner) : inner_(&inner) {}
    void forward_to(Headless& inner) { inner_ = &inner; }
    Headless& inner() const { return *inner_; }

    void present(const Screen& s) override { inner_->present(s); }
    bool key_waiting() override { return inner_->key_waiting(); }
    bool key_ready() override { return inner_->key_ready(); }
    int read_key() override { return inner_->read_key(); }
    void sleep_ms(int ms) override { inner_->sleep_ms(ms); }
    bool wait_key(int ms) override { return inner_->wait_key(ms); }
    void release_terminal() override { inner_->release_terminal(); }
    void reclaim_terminal() override { inner_->reclaim_terminal(); }
    void pause_after_child(const char* message) override { inner_->pause_after_child(message); }
    [[noreturn]] void terminate(int status) override { inner_->terminate(status); }
    [[noreturn]] void terminate_by_signal(int sig) override { inner_->terminate_by_signal(sig); }

private:
    Headless* inner_ = nullptr;
};

}  // namespace lanzor::test
