#include "handlers.h"

namespace lanzor {

// Option toggling and field entry: not built yet.
void space() {}

}  // namespace lanzor
