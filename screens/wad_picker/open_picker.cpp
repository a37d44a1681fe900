#include "console/saved_screen.h"
#include "picker.h"

namespace lanzor {

// The picker is drawn over the menu and the menu is put back as it was; the
// cursor is not put back: extcontrol leaves it on the External Wad cell.
void openpicker() {
    const SavedScreen menu;
    external();
    extcontrol();
    menu.put_back();
}

}  // namespace lanzor
