#include "handlers.h"

namespace lanzor {

// Cursor moves between option cells: not built yet.
void arrows() {}

}  // namespace lanzor
