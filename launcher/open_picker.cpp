#include "handlers.h"

namespace lanzor {

// The WAD picker over the saved menu: not built yet.
void openpicker() {}

}  // namespace lanzor
