#include "menus.h"

namespace lanzor {

Title logo_colours;
const char* const kLogo[3] = {"", "", ""};

// The title screen: not built yet.
int title() { return 0; }

}  // namespace lanzor
