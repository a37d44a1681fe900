// Placeholder until the terminal backend lands: refuses to start.
#include "terminal.h"

#include <cstdlib>

namespace lanzor {

struct Terminal::Impl {};

// why is written without a check, so it must point to a string.
std::unique_ptr<Terminal> Terminal::open(std::string* why) {
    *why = "the terminal backend is not built yet";
    return nullptr;
}
Terminal::Terminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
Terminal::~Terminal() = default;
void Terminal::present(const Screen&) {}
bool Terminal::key_waiting() { return false; }
// 27 is KEY_ESC, given at once without waiting.
int Terminal::read_key() { return 27; }
void Terminal::sleep_ms(int) {}
void Terminal::release_terminal() {}
void Terminal::reclaim_terminal() {}
void Terminal::terminate(int status) { std::exit(status); }
void Terminal::terminate_by_signal(int) { std::exit(1); }

}  // namespace lanzor
