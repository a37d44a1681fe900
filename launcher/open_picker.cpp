#include "launcher/main_sequence.h"
#include "launcher/saved_menu.h"
#include "screens/wad_picker/picker.h"

namespace lanzor {

// The picker is drawn over the menu and the menu is put back as it was; the
// cursor is not put back: extcontrol leaves it on the External Wad cell.
void openpicker() {
    save_menu();
    external();
    extcontrol();
    put_back_menu();
}

}  // namespace lanzor
