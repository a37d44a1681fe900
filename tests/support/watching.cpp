#include "watching.h"

#include "console/conio.h"

namespace lanzor::test {

void Watching::release_terminal() {
    shown = console().screen;
    Forwarding::release_terminal();
}

}  // namespace lanzor::test
