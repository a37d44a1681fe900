#include "handlers.h"

namespace lanzor {

// The quit screen and the shell escape: not built yet.
void quit() {}
void shell() {}

}  // namespace lanzor
