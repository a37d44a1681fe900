/*
 * Draws the three-row logo, one colour to a row, for the title and quit screens.
 */
#include "console/screen/conio.h"
#include "screens/title/title.h"

namespace lanzor {

// LANZOR, three columns a letter and one blank between, in CP437:
//   ╥   ╓─╖ ╥╖╥ ──╖ ╓─╖ ╓─┐
//   ║   ╟─╢ ║╙╢ ╓─╜ ║ ║ ╟─┘
//   ╙── ╨ ╨ ╨ ╨ ╙── ╙─╜ ╨ ╨
const char* const kLogo[3] = {
    "\xD2   \xD6\xC4\xB7 \xD2\xB7\xD2 \xC4\xC4\xB7 \xD6\xC4\xB7 \xD6\xC4\xBF",
    "\xBA   \xC7\xC4\xB6 \xBA\xD3\xB6 \xD6\xC4\xBD \xBA \xBA \xC7\xC4\xD9",
    "\xD3\xC4\xC4 \xD0 \xD0 \xD0 \xD0 \xD3\xC4\xC4 \xD3\xC4\xBD \xD0 \xD0",
};

void draw_logo(int top, const LogoColours& colours) {
    constexpr int kLeft = 22;
    const int rows[3] = {colours.y, colours.x, colours.z};
    for (int row = 0; row < 3; ++row) {
        textcolor(rows[row]);
        gotoxy(kLeft, top + row);
        // The last line end leaves the cursor on row top + 3, column 1, from where title() feeds
        // lines down to its prompt.
        cprintf("%s\r\n", kLogo[row]);
    }
}

}  // namespace lanzor
