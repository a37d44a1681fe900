#include "console/screen/conio.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "console/screen/console.h"

namespace lanzor {

namespace {
Console the_console;

Screen& scr() { return the_console.screen; }
Backend& be() { return *the_console.backend; }
}  // namespace

Console& console() { return the_console; }

void attach(Backend& backend) {
    // A fresh Console also resets window, cursor and colours, and its new version number makes the
    // model differ from any shown before.
    the_console = Console{};
    the_console.backend = &backend;
}

void detach() { the_console.backend = nullptr; }

void window(int left, int top, int right, int bottom) { scr().window(left, top, right, bottom); }
void gotoxy(int x, int y) { scr().gotoxy(x, y); }
int wherex() { return scr().wherex(); }
int wherey() { return scr().wherey(); }
void textcolor(int c) { scr().textcolor(c); }
void textbackground(int c) { scr().textbackground(c); }
void clrscr() { scr().clrscr(); }
void insline() { scr().insline(); }

int cprintf(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return n;
    }
    // n leaves out the terminating zero: 255 characters fit in small, 256 take the heap path.
    if (static_cast<size_t>(n) < sizeof small) {
        scr().write(std::string_view(small, static_cast<size_t>(n)));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, again);
        scr().write(std::string_view(big.data(), static_cast<size_t>(n)));
    }
    va_end(again);
    return n;
}

int putch(int ch) {
    scr().putch(static_cast<std::uint8_t>(ch));
    return ch & 0xFF;
}

int gettext(int left, int top, int right, int bottom, void* dest) {
    return scr().gettext(left, top, right, bottom, dest);
}
int puttext(int left, int top, int right, int bottom, const void* src) {
    return scr().puttext(left, top, right, bottom, src);
}
void _setcursortype(int shape) { scr().setcursortype(shape); }
void leave_to_terminal() { scr().leave_to_terminal(); }

// Keys typed ahead are answered without drawing the screens between them:
// only a wait shows the screen.
int getch() {
    if (!be().key_ready()) be().present(scr());
    return be().read_key();
}

int getche() {
    const int ch = getch();
    scr().putch(static_cast<std::uint8_t>(ch));
    return ch;
}

int kbhit() { return be().key_waiting() ? 1 : 0; }

void delay(unsigned ms) {
    be().present(scr());
    be().sleep_ms(static_cast<int>(ms));
}

int kbdelay(unsigned ms) {
    // An already decoded key returns before anything is drawn; the key stays queued for getch.
    if (be().key_ready()) return 1;
    be().present(scr());
    return be().wait_key(static_cast<int>(ms)) ? 1 : 0;
}

}  // namespace lanzor
