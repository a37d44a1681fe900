#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/conio.h"
#include "console/platform.h"
#include "handlers.h"
#include "launch.h"
#include "screens/menu/choices.h"
#include "screens/menu/options.h"
#include "screens/wad_picker/picker.h"

namespace lanzor {

namespace {

struct At { int x, y; };

// The order the game's parameters are written in. It is not the screen's:
// Development Mode comes before No Blit / No Draw, Deathmatch v2.0 before
// Deathmatch. External Wad is last and handled on its own.
constexpr At kParmOrder[17] = {
    {6, 4},  {6, 5},  {6, 6},  {44, 4}, {44, 5},  {44, 6},  {44, 7},  {44, 8},  {6, 15},
    {6, 16}, {6, 19}, {6, 18}, {6, 20}, {6, 17},  {6, 22},  {44, 22}, {44, 21},
};

constexpr At kComPort{44, 16}, kWaitForCall{44, 17}, kDial{44, 18}, kAllReady{44, 19};
constexpr At kExternalWad{6, 21};

bool on(At cell) { return choices.c[cell.x][cell.y] == 1; }

// The longest text build_doomparms() can make: the leading blank, every
// option of the order with its field full, " -file " and ten slots full, one
// blank between two names, and the end mark.
constexpr size_t longest_doomparms() {
    size_t n = 1;
    for (At cell : kParmOrder) {
        const Option* o = option_at(cell.x, cell.y);
        n += std::char_traits<char>::length(o->parm);
        switch (o->field) {
            case Field::turbo: n += 1 + sizeof choices.turbo - 1; break;  // " " and the digits
            case Field::warp: n += sizeof choices.warp - 1; break;
            case Field::saved: n += sizeof choices.saved - 1; break;
            default: break;
        }
    }
    n += std::char_traits<char>::length(option_at(kExternalWad.x, kExternalWad.y)->parm);
    n += kSlots * (kSlotSize - 1) + kSlots - 1;
    return n + 1;
}
static_assert(longest_doomparms() <= sizeof launch.doomparms,
              "doomparms cannot hold every option and ten of the longest names");

// Bounded as well, though the buffer holds the longest text there can be.
template <size_t N>
void append(char (&to)[N], const char* text) {
    size_t n = std::strlen(to);
    while (*text && n + 1 < N) to[n++] = *text++;
    to[n] = '\0';
}

// The text a field's option appends after its parameter: its digits.
const char* field_text(At cell) {
    const char* digits = field_buffer(option_at(cell.x, cell.y)->field);
    return digits ? digits : "";
}

void build_modem() {
    std::memcpy(launch.num, choices.dial, 7);
    launch.num[7] = '\0';
    if (on(kWaitForCall) || on(kDial) || on(kAllReady)) std::strcpy(launch.modem, "sersetup");
    if (on(kDial)) {
        append(launch.modem, " -dial ");
        append(launch.modem, launch.num);
    }
    if (on(kWaitForCall)) append(launch.modem, " -answer");
}

void build_doomparms() {
    for (At cell : kParmOrder) {
        if (!on(cell)) continue;
        append(launch.doomparms, option_at(cell.x, cell.y)->parm);
        if (cell.x == 6 && cell.y == 17) append(launch.doomparms, " ");
        append(launch.doomparms, field_text(cell));
    }
    if (!on(kExternalWad)) return;
    bool first = true;
    for (int k = 1; k <= kSlots; ++k) {
        const char* name = slot(k);
        // An empty slot holds a single blank.
        if (std::strlen(name) <= 1) continue;
        append(launch.doomparms, first ? " -file " : " ");
        append(launch.doomparms, name);
        first = false;
    }
}

void finish_modem() {
    if (on(kComPort)) {
        append(launch.modem, " -com");
        append(launch.modem, choices.port);
    } else if (on(kAllReady)) {
        append(launch.modem, " -com1");
    }
    if (on(kWaitForCall) || on(kDial) || on(kAllReady)) append(launch.modem, " @lanzor.bat");
}

// A failed open shows as a failed write: the write on handle -1 fails. What
// is left of a file this launch created goes on the way out. False when the
// name is another Lanzor's, whose launch from this directory is under way.
bool write_file(const char* name, const char* text) {
    const int handle = dos::open(name, O_CREAT | O_TRUNC | O_RDWR | dos::O_TEXT | O_APPEND,
                                    S_IRUSR | S_IWUSR);
    if (handle < 0 && errno == EBUSY) return false;
    const int length = static_cast<int>(std::strlen(text));
    if (dos::write(handle, text, static_cast<unsigned>(length)) != length) {
        if (handle >= 0) dos::close(handle);
        dos::printf("Error writing to the file.\n");
        dos::exit(1);
    }
    dos::close(handle);
    return true;
}

// The other launch keeps its file; this one gives way, and the menu comes back.
int give_way(const char* name) {
    clrscr();
    dos::pause_for((std::string("Lanzor: ") + name +
               " is in use by another Lanzor running DOOM from this directory.\n"
               "Try again once its game has ended.")
                  .c_str());
    return 0;
}

// The files are removed here, not by "del" through the command processor that
// has just failed to start. errno is kept across the clearing of the screen.
[[noreturn]] void cannot_start(bool serial) {
    const int err = errno;
    clrscr();
    errno = err;
    dos::perror("Lanzor Must Be In Doom Directory");
    if (serial) dos::unlink("lanzor2.bat");
    dos::unlink("lanzor.bat");
    dos::exit(1);
}

}  // namespace

int begindoom() {
    std::strcpy(launch.doomparms, " ");
    std::strcpy(launch.modem, " ");
    build_modem();
    build_doomparms();
    finish_modem();

    if (!write_file("lanzor.bat", launch.doomparms)) return give_way("lanzor.bat");
    clrscr();

    const bool serial = on(kWaitForCall) || on(kDial) || on(kAllReady);
    if (!serial) {
        if (dos::system("doom @lanzor.bat") == -1) cannot_start(false);
        dos::unlink("lanzor.bat");
        return 0;
    }
    if (!write_file("lanzor2.bat", launch.modem)) {
        dos::unlink("lanzor.bat");
        return give_way("lanzor2.bat");
    }
    if (dos::system("lanzor2.bat") == -1) cannot_start(true);
    dos::unlink("lanzor2.bat");
    dos::unlink("lanzor.bat");
    return 0;
}

}  // namespace lanzor
