#pragma once
// A test backend that remembers the screen at the moment the terminal is
// handed to a child program (the game or the shell), which a Headless alone
// cannot show: the menu is put back before the handler returns.
#include "console/headless/headless.h"
#include "console/screen/screen.h"
#include "support/forwarding.h"

namespace lanzor::test {

class Watching final : public Forwarding {
public:
    explicit Watching(Headless& inner) : Forwarding(inner) {}
    void release_terminal() override;

    // The model as it stood at the last release_terminal().
    Screen shown;
};

}  // namespace lanzor::test
