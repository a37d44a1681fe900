#include "console/screen/conio.h"
#include "console/screen/keys.h"
#include "model/options.h"
#include "screens/menu/menu.h"

namespace lanzor {

namespace {

// The cell `step` places away from (x,y) among the cells that `keep` admits,
// in reading order and wrapping; (x,y) must be one of them.
template <typename Keep>
const Option* step_from(int x, int y, int step, Keep keep) {
    const Option* ring[kOptionCount];
    int n = 0, at = -1;
    for (const Option* o : kReadingOrder)
        if (keep(*o)) {
            if (o->x == x && o->y == y) at = n;
            ring[n++] = o;
        }
    return ring[(at + step + n) % n];
}

}  // namespace

void arrows(int scan) {
    const int x = wherex(), y = wherey();
    if (!option_at(x, y)) return;
    const auto any = [](const Option&) { return true; };
    const auto column = [x](const Option& o) { return o.x == x; };
    const Option* to = nullptr;
    switch (scan) {
        case SCAN_DOWN: to = step_from(x, y, 1, column); break;
        case SCAN_UP: to = step_from(x, y, -1, column); break;
        case SCAN_RIGHT: to = step_from(x, y, 1, any); break;
        case SCAN_LEFT: to = step_from(x, y, -1, any); break;
        default: return;
    }
    gotoxy(to->x, to->y);
}

}  // namespace lanzor
