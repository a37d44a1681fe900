/*
 * Copies the console's screen model first, then lets the base class release the terminal.
 */
#include "support/watching.h"

#include "console/screen/conio.h"
#include "console/screen/console.h"

namespace lanzor::test {

void Watching::release_terminal() {
    shown = console().screen;
    Forwarding::release_terminal();
}

}  // namespace lanzor::test
