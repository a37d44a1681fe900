#include "handlers.h"

namespace lanzor {

// The launch builder: not built yet.
int begindoom() { return 0; }

}  // namespace lanzor
