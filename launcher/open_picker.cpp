#include "console/conio.h"
#include "control/picker.h"
#include "handlers.h"
#include "state.h"

namespace lanzor {

// The picker is drawn over the menu and the menu is put back as it was; the
// cursor is not saved: extcontrol leaves it on the External Wad cell.
void openpicker() {
    gettext(1, 1, 80, 25, saved.buffer);
    external();
    extcontrol();
    puttext(1, 1, 80, 25, saved.buffer);
}

}  // namespace lanzor
