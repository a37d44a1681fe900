#include "handlers.h"

namespace lanzor {

// The confirmation dialog: not built yet.
int sure() { return 0; }

}  // namespace lanzor
