#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "console/screen/clock.h"
#include "console/screen/screen.h"
#include "console/terminal/ansi_writer.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/termcaps.h"
#include "console/terminal/terminal_session.h"

namespace lanzor {

namespace {

AnsiStyle style_for(const TermCaps& caps, const char* term, bool utf8) {
    AnsiStyle style;
    style.utf8 = utf8;
    style.bold_for_bright = caps.colours < 16 && !caps.xterm_like;
    style.linux_console = caps.linux_console;
    style.mono = without_colour(caps, std::getenv("NO_COLOR"));
    style.emphasis = emphasis_for(caps);
    style.cursor_blinks = blinks_cursor(term);
    style.bce = erases_in_background(caps, term, std::getenv("TMUX"), std::getenv("STY"));
    style.rep = caps.rep;
    style.ech = caps.ech;
    for (auto [cap, move] : {std::pair{&caps.up, &style.up}, std::pair{&caps.down, &style.down},
                             std::pair{&caps.left, &style.left}, std::pair{&caps.right, &style.right}})
        if (!cap->empty()) *move = *cap;
    return style;
}

// A child may leave a descriptor of the terminal non-blocking; the launcher's
// waits and the pause after a game would then return at once.
void clear_nonblocking() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

}  // namespace

struct Terminal::Impl {
    AnsiWriter writer;
    KeyDecoder decoder;
    KeyDecoder fresh;              // the decoder as configured, holding nothing
    const Screen* last = nullptr;  // the model last shown, for repaints
    // The model's version the terminal shows, so that an unchanged model
    // costs no look at its cells; 0 when the terminal may differ from it.
    std::uint64_t shown = 0;
    int cols = kScreenWidth, rows = kScreenHeight;
    bool too_small = false;
    bool notice_shown = false;
    bool released = false;
    // The repeat probe's first answer while its second is awaited; -1 before
    // it, and for good once both have come or when no probe was sent.
    int probe_column = -1;
    bool probing = false;
    std::string out;

    Impl(AnsiStyle style, int esc_delay, bool utf8)
        : writer(style), decoder(esc_delay, utf8), fresh(esc_delay, utf8) {}

    // Keys typed where the program was not asking (at the too-small notice,
    // during a game) must not answer for the user later.
    void discard_input() {
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        decoder = fresh;
    }

    // The terminal's contents are unknown from here on: re-read its size.
    void start_over() {
        const bool was_small = too_small;
        winsize ws{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            cols = ws.ws_col;
            rows = ws.ws_row;
        } else {  // a terminal that tells no size is taken to be big enough
            cols = kScreenWidth;
            rows = kScreenHeight;
        }
        too_small = cols < kScreenWidth || rows < kScreenHeight;
        if (too_small != was_small) discard_input();
        notice_shown = false;
        writer.invalidate(cols, rows);
        shown = 0;
    }

    void send() {
        const char* p = out.data();
        size_t n = out.size();
        while (n > 0) {
            const ssize_t w = ::write(STDOUT_FILENO, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EAGAIN) {
                pollfd pfd{STDOUT_FILENO, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            // A terminal that takes no more output has gone; reading from it
            // will say so and end the program.
            if (w <= 0) break;
            p += w;
            n -= static_cast<size_t>(w);
        }
        out.clear();
    }

    void show(const Screen& screen) {
        last = &screen;
        if (released) return;
        if (too_small) {
            if (notice_shown) return;
            char text[96];
            std::snprintf(text, sizeof text, "Lanzor needs a terminal of at least %dx%d; this one is %dx%d.",
                          kScreenWidth, kScreenHeight, cols, rows);
            writer.notice(text, cols, rows, out);
            notice_shown = true;
            shown = 0;
        } else {
            if (screen.version() == shown) return;
            writer.frame(screen, out);
            shown = screen.version();
        }
        if (!out.empty()) send();
    }

    // A resize or a return from Ctrl-Z: everything is shown again.
    void handle_events() {
        if (session::take_events() == 0 || released) return;
        start_over();
        if (last) show(*last);
    }

    [[noreturn]] void end_of_input() {
        static constexpr char kWhy[] = "lanzor: the terminal has closed\n";
        session::leave(true);
        (void)!::write(STDERR_FILENO, kWhy, sizeof kWhy - 1);
        session::end(1, false);
    }

    // Behind the too-small notice the keys act on nothing: they are read
    // and dropped (Ctrl-C and the other signals still work).
    void read_input() {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            if (!too_small) decoder.feed(std::string_view(buf, static_cast<size_t>(n)), now_ms());
            // The user's cursor, for every way out from here on.
            if (const int style = decoder.take_cursor_style(); style >= 0) {
                writer.user_cursor(style);
                session::set_restore(writer.restore());
            }
            for (int column; (column = decoder.take_cursor_column()) >= 0;) probe_answer(column);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            end_of_input();
        }
    }

    // Where the repeat moved the cursor by the glyph's width, REP repeats
    // UTF-8 glyphs too.
    void probe_answer(int column) {
        if (!probing) return;
        if (probe_column < 0) {
            probe_column = column;
            return;
        }
        writer.repeat_utf8(probe_column > 1 && column - probe_column == probe_column - 1);
        probing = false;
    }

    // Waits up to timeout_ms (-1: no limit) for input or an event. Keys the
    // program does not want yet wait in the terminal, except behind the
    // too-small notice; a hang-up always wakes.
    void wait(int timeout_ms, bool want_keys) {
        const bool reading = want_keys || too_small;
        pollfd fds[2] = {{STDIN_FILENO, static_cast<short>(reading ? POLLIN : 0), 0},
                         {session::wake_fd(), POLLIN, 0}};
        if (::poll(fds, 2, timeout_ms) <= 0) return;
        if (fds[0].revents & POLLIN) read_input();
        else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) end_of_input();
    }
};

std::unique_ptr<Terminal> Terminal::open(Cleanup cleanup, std::string* why) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        *why = "standard input and output must be a terminal";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    const auto [caps, utf8] = learn_apart(term);
    auto impl = std::make_unique<Impl>(style_for(caps, term, utf8), esc_delay_from_env(), utf8);
    for (const TermCaps::Key& k : caps.keys) {
        if (k.extended) impl->decoder.add_sequence(k.seq, k.code);
        else impl->decoder.add_plain_sequence(k.seq, k.code);
    }
    impl->fresh = impl->decoder;
    if (!session::begin(impl->writer.restore(), cleanup, why)) return nullptr;
    clear_nonblocking();
    // Whatever the program before left on; it may be running in the
    // alternate screen on purpose.
    impl->out = AnsiWriter::modes_off(false);
    // Not waited for: the answers are read with the keys, whenever they come.
    if (asks_cursor_shape(caps, term)) impl->out += AnsiWriter::kCursorQuery;
    impl->start_over();
    // Only where REP is used at all, and on a screen that has its row 2.
    if (caps.rep && utf8 && !impl->too_small) {
        impl->out += AnsiWriter::kRepeatProbe;
        impl->probing = true;
    }
    return std::unique_ptr<Terminal>(new Terminal(std::move(impl)));
}

Terminal::Terminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Terminal::~Terminal() { session::leave(false); }

void Terminal::present(const Screen& screen) { impl_->show(screen); }

bool Terminal::key_ready() {
    Impl& t = *impl_;
    return !t.too_small && t.decoder.has_key();
}

bool Terminal::key_waiting() {
    Impl& t = *impl_;
    t.handle_events();
    if (t.too_small) {
        t.wait(0, false);  // keys are dropped, and a hang-up still ends the program
        return false;
    }
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&pfd, 1, 0) > 0) t.read_input();
    t.decoder.tick(now_ms());
    // Held bytes are not a key yet: they may be a sequence that is swallowed.
    // Any press is a key here, one that gives no code too (the title's "any
    // key"); the getch that follows takes it.
    if (!t.decoder.has_press()) return false;
    t.decoder.keep_press();
    return true;
}

int Terminal::read_key() {
    Impl& t = *impl_;
    for (;;) {
        t.handle_events();
        int timeout = -1;
        if (!t.too_small) {
            t.decoder.tick(now_ms());
            if (t.decoder.has_key()) return t.decoder.next_key();
            // A held Esc settles at its deadline even if nothing more comes.
            if (t.decoder.holding())
                timeout = static_cast<int>(std::max(0L, t.decoder.deadline() - now_ms()));
        }
        t.wait(timeout, true);
    }
}

void Terminal::sleep_ms(int ms) {
    Impl& t = *impl_;
    const long until = now_ms() + std::max(ms, 0);
    for (;;) {
        t.handle_events();
        const long left = until - now_ms();
        if (left <= 0) return;
        // Keys wait in the terminal until the program asks; only a signal's
        // event or a hang-up cuts the sleep short.
        t.wait(static_cast<int>(left), false);
    }
}

bool Terminal::wait_key(int ms) {
    Impl& t = *impl_;
    const long until = now_ms() + std::max(ms, 0);
    for (;;) {
        t.handle_events();
        const long now = now_ms();
        long left = until - now;
        if (!t.too_small) {
            t.decoder.tick(now);
            if (t.decoder.has_press()) {
                t.decoder.keep_press();
                return true;
            }
            if (t.decoder.holding()) left = std::min(left, std::max(0L, t.decoder.deadline() - now));
        }
        if (until - now <= 0) return false;
        t.wait(static_cast<int>(left), true);
    }
}

void Terminal::release_terminal() {
    impl_->released = true;
    session::set_released(true);
    session::leave(false);
}

void Terminal::reclaim_terminal() {
    Impl& t = *impl_;
    clear_nonblocking();
    session::enter_raw();
    session::set_released(false);
    t.released = false;
    session::take_events();  // whatever happened meanwhile, all is repainted now
    t.discard_input();
    t.out = AnsiWriter::modes_off(true);
    t.start_over();
}

void Terminal::pause_after_child(const char* message) {
    clear_nonblocking();
    // The terminal's own modes again, whatever the child left, for the message.
    session::leave(false);
    std::string text = std::string("\n") + message + "\n";
    (void)!::write(STDOUT_FILENO, text.data(), text.size());
    // Keys typed there would be echoed under the message: read unseen, and
    // only Enter or Ctrl-C ends the wait. Keys typed at the game before it
    // ended must not answer for the user.
    session::begin_pause();
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    // An end of input or an error ends it too; the next read then ends the
    // program.
    unsigned char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || session::ends_pause(c)) break;
    }
    session::end_pause();
}

void Terminal::terminate(int status) {
    Impl& t = *impl_;
    // Bring the terminal up to date (the quit screen has not been shown yet),
    // but repaint nothing: a message may have just been printed at the cursor.
    if (t.last && !t.released && !t.too_small && t.writer.in_step()) {
        t.writer.frame(*t.last, t.out);
        if (!t.out.empty()) t.send();
    }
    session::end(status, false);
}

void Terminal::terminate_by_signal(int sig) { session::end_by_signal(sig); }

}  // namespace lanzor
