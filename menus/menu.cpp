#include "menus.h"

namespace lanzor {

// The main menu screen: not built yet.
int menu() { return 0; }

}  // namespace lanzor
