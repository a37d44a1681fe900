// Lanzor beside Debian's dialog and whiptail (each a --checklist of the menu's options),
// each the real program on its own 80x25 pseudo-terminal with
// TERM=xterm-256color in C.UTF-8, every program started again for each of
// several runs: bytes on exit, of full repaints and per key; key-to-update
// and start-up times, also with the read side at 9600 baud; peak memory, the
// picker's with long names, and processor time per key that changes nothing.
// Prints one Markdown table of medians with their spread (min-max over the
// runs); a ratio only where the spreads do not overlap. Reports what it
// measured and exits 1 only when it could not run.
// Usage: peer_bench /path/to/lanzor /path/to/dialog /path/to/whiptail
// PEER_BENCH_RUNS sets the runs of each program (7).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/options.h"
#include "support/cursor_tracker.h"
#include "support/pty.h"

namespace {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using std::chrono::milliseconds;

constexpr int kCols = 80, kRows = 25;
constexpr int kWideCols = 100, kWideRows = 30;
constexpr int kHuge = 65535;
// Lanzor's left column holds 12 options and Down wraps round it: 96 Downs
// bring the cursor back to Knee Deep In The Dead, 10 more to External Wad.
constexpr int kDowns = 96, kToExternal = 10;
constexpr int kToggles = 48;   // even: the option ends as it began
constexpr int kNoops = 100;    // keys that change nothing, per run
constexpr int kBaudDowns = 5;  // Downs per run at 9600 baud
constexpr double kBaud = 960;  // bytes per second: 9600 baud, 10 bits a byte
constexpr auto kTitleWait = milliseconds(2000);
// A frame has ended when the output has been quiet this long; shorter than the
// title logo's 600 ms step, and far longer than any gap inside one update.
constexpr auto kFrameQuiet = milliseconds(100);
constexpr auto kKeyQuiet = milliseconds(10);
constexpr auto kFirstByte = milliseconds(3000);  // an update that has not begun by then never will
constexpr auto kNoopWait = milliseconds(20);     // for the answer to a key that changes nothing
// No key to any of the three (F12 would end whiptail: newt's hot key).
constexpr const char* kF11 = "\x1b[23~";
constexpr std::array<int, 2> kPickerFiles = {10000, 100000};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "peer_bench: %s\n", why.c_str());
    std::exit(1);
}

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double mean(const std::vector<double>& v) {
    if (v.empty()) return NAN;
    double s = 0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

// One figure over the runs: a value from each.
struct Series {
    std::vector<double> runs;
    void add(double v) {
        if (!std::isnan(v)) runs.push_back(v);
    }
    bool empty() const { return runs.empty(); }
    double mid() const { return median(runs); }
    double lo() const { return empty() ? NAN : *std::min_element(runs.begin(), runs.end()); }
    double hi() const { return empty() ? NAN : *std::max_element(runs.begin(), runs.end()); }
};

// Output of one update: everything read until the terminal went quiet.
struct Burst {
    size_t bytes = 0;
    Time last{};              // when the read that brought the last byte returned
    double latency_ms = NAN;  // from the key's write to `last`, for a key's update
    std::string text;
};

// The programs' environment: no personal .dialogrc, no ESCDELAY or size.
std::vector<std::string> environment(const std::string& dir, const std::string& term = "xterm-256color") {
    return {"TERM=" + term, "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HOME=" + dir,
            "PATH=/usr/local/bin:/usr/bin:/bin"};
}

// A program on a pseudo-terminal of its own. Plays the terminal's part: it
// follows the cursor-key mode the program asks for and answers the queries a
// program could stall on, a cursor position report as xterm would. A rate other than 0 reads at most that many bytes a
// second, from the start of each update, as a serial line would bring them.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& dir, int cols = kCols, int rows = kRows,
          const std::string& term = "xterm-256color")
        : forked_(Clock::now()), pty_(argv, environment(dir, term), dir, cols, rows), cursor_(cols, rows) {}

    Time forked() const { return forked_; }
    int queries() const { return queries_; }
    pid_t pid() const { return pty_.pid(); }

    // The keys as the terminal sends them in the mode the program chose.
    std::string down() const { return app_cursor_ ? "\x1bOB" : "\x1b[B"; }
    std::string up() const { return app_cursor_ ? "\x1bOA" : "\x1b[A"; }

    // Reads until the output has been quiet for `quiet`, or, when nothing
    // comes at all, for `first`; or until `want` bytes have come.
    Burst until_quiet(Clock::duration quiet, Clock::duration first = kFirstByte, double rate = 0,
                      size_t want = SIZE_MAX) {
        Burst b;
        const Time start = Clock::now();
        while (b.bytes < want) {
            size_t room = std::min<size_t>(65536, want - b.bytes);
            if (rate > 0) {
                const double due =
                    std::floor(std::chrono::duration<double>(Clock::now() - start).count() * rate);
                if (due <= static_cast<double>(b.bytes)) {
                    std::this_thread::sleep_until(
                        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                    (static_cast<double>(b.bytes) + 1) / rate)));
                    continue;
                }
                room = std::min(room, static_cast<size_t>(due) - b.bytes);
            }
            const Time deadline = b.bytes ? b.last + quiet : start + first;
            if (!wait_readable(deadline)) break;
            if (!take(&b, room)) break;
        }
        return b;
    }

    // Reads all that comes for `span`.
    Burst read_for(Clock::duration span) {
        Burst b;
        const Time end = Clock::now() + span;
        while (wait_readable(end) && take(&b, 65536)) {}
        return b;
    }

    // Writes a key and reads its update.
    Burst key(std::string_view k, Clock::duration quiet = kKeyQuiet, double rate = 0,
              Clock::duration first = kFirstByte) {
        const Burst stray = until_quiet(Clock::duration::zero(), Clock::duration::zero());
        stray_bytes_ += stray.bytes;
        const Time sent = Clock::now();
        pty_.send(k);
        Burst b = until_quiet(quiet, first, rate);
        if (b.bytes) b.latency_ms = ms(b.last - sent);
        return b;
    }

    // The terminal resized, and the repaint it brings.
    Burst resize(int cols, int rows) {
        until_quiet(Clock::duration::zero(), Clock::duration::zero());
        pty_.resize(cols, rows);
        cursor_.resize(cols, rows);
        return until_quiet(kFrameQuiet);
    }

    size_t stray_bytes() const { return stray_bytes_; }

    // Processor time the program has used, in ns (schedstat's run time).
    long long run_ns() const {
        std::ifstream sched("/proc/" + std::to_string(pty_.pid()) + "/schedstat");
        long long run = -1;
        if (sched >> run) return run;
        return -1;
    }

    // Peak resident memory so far, in KiB.
    long peak_kib() const {
        const long kib = status_kib();
        if (kib < 0) fail("no peak memory: the program has ended");
        return kib;
    }

private:
    long status_kib() const {
        std::ifstream in("/proc/" + std::to_string(pty_.pid()) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1;
    }

public:
    // Writes the key that ends the program and reads all it writes until it
    // has closed its terminal; -1 when it did not end.
    double exit_bytes(std::string_view k, Clock::duration grace = milliseconds(3000)) {
        until_quiet(Clock::duration::zero(), Clock::duration::zero());
        pty_.send(k);
        Burst b;
        const Time end = Clock::now() + grace;
        while (!closed_ && Clock::now() < end)
            if (wait_readable(std::min(end, Clock::now() + milliseconds(50)))) take(&b, 65536);
        int status = 0;
        if (!closed_ || !pty_.wait(milliseconds(2000), &status)) return -1;
        return static_cast<double>(b.bytes);
    }

private:
    bool wait_readable(Time deadline) {
        if (closed_) return false;
        const auto left = deadline - Clock::now();
        const int timeout = left <= Clock::duration::zero() ? 0 : static_cast<int>(std::ceil(ms(left)));
        pollfd pfd{pty_.master(), POLLIN, 0};
        return ::poll(&pfd, 1, timeout) > 0;
    }

    // One read of at most `room` bytes into b; false once the program has
    // closed its terminal.
    bool take(Burst* b, size_t room) {
        char buf[65536];
        const ssize_t n = ::read(pty_.master(), buf, std::min(room, sizeof buf));
        const Time at = Clock::now();
        if (n > 0) {
            b->bytes += static_cast<size_t>(n);
            b->last = at;
            b->text.append(buf, static_cast<size_t>(n));
            scan(std::string_view(buf, static_cast<size_t>(n)));
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        closed_ = true;  // EIO: the slave side has no process left
        return false;
    }

    // Sequences are matched across reads through the tail of the last one.
    void scan(std::string_view chunk) {
        const std::string seen = tail_ + std::string(chunk);
        const size_t old = tail_.size();
        const auto each = [&](std::string_view pat, const std::function<void()>& act) {
            for (size_t at = seen.find(pat); at != std::string::npos; at = seen.find(pat, at + 1))
                if (at + pat.size() > old) act();
        };
        each("\x1b[?1h", [&] { app_cursor_ = true; });
        each("\x1b[?1l", [&] { app_cursor_ = false; });
        cursor_.feed(chunk, [&](const std::string& report) {
            ++queries_;
            pty_.send(report);
        });
        for (std::string_view da : {"\x1b[c", "\x1b[0c"})
            each(da, [&] {
                ++queries_;
                pty_.send("\x1b[?62c");
            });
        for (std::string_view da : {"\x1b[>c", "\x1b[>0c"})
            each(da, [&] {
                ++queries_;
                pty_.send("\x1b[>0;0;0c");
            });
        tail_ = seen.substr(seen.size() - std::min<size_t>(seen.size(), 5));
    }

    Time forked_;
    lanzor::test::PtyProgram pty_;
    lanzor::test::CursorTracker cursor_;
    bool closed_ = false, app_cursor_ = false;
    int queries_ = 0;
    size_t stray_bytes_ = 0;
    std::string tail_;
};

// Whether the update wrote `text`, its CSI sequences left out.
bool shows(const Burst& b, std::string_view text) {
    return lanzor::test::without_sequences(b.text).find(text) != std::string::npos;
}

// clang-format off
enum Figure {
    kExit, kFirst, kTitleMenu, kPickerOpen, kPickerClose, kResize, kDownBytes, kToggleBytes,
    kTitleKeyMs, kStartMs, kDownMs, kToggleMs, kPeakMiB, kPicker10k, kPicker100k, kNoopUs,
    kTitleCpu, kBaudFirstMs, kBaudDownMs, kHugeFirst, kHugePeakMiB, kTmuxFirst, kScreenFirst, kFigures
};
// clang-format on

// What one program measured, run by run.
struct Figures {
    std::array<Series, kFigures> s;
    int queries = 0, silent_keys = 0, noisy_noops = 0;
    size_t stray_bytes = 0;
    std::vector<double> down_sizes;                       // every Down's bytes, over all runs
    std::array<Series, kPickerFiles.size()> picker_peak;  // Lanzor's VmHWM in all, MiB
};

// A burst of keys: the run's mean bytes and median time for each key.
struct Keys {
    std::vector<double> bytes, times;
};

void press(Figures& f, Keys& k, const Burst& b) {
    k.bytes.push_back(static_cast<double>(b.bytes));
    if (b.bytes) k.times.push_back(b.latency_ms);
    else ++f.silent_keys;
}

void frame(Figures& f, Child& c, const Burst& b) {
    f.s[kFirst].add(static_cast<double>(b.bytes));
    f.s[kStartMs].add(ms(b.last - c.forked()));
}

// Processor time per key over keys that change nothing; their output, if
// any, is counted as noise.
void noops(Figures& f, Child& c) {
    const long long before = c.run_ns();
    for (int k = 0; k < kNoops; ++k)
        if (c.key(kF11, kKeyQuiet, 0, kNoopWait).bytes) ++f.noisy_noops;
    const long long after = c.run_ns();
    if (before >= 0 && after >= 0) f.s[kNoopUs].add(static_cast<double>(after - before) / 1e3 / kNoops);
}

void end(Figures& f, Child& c, std::string_view quit) {
    const double bytes = c.exit_bytes(quit);
    if (bytes < 0) fail("a program did not end on its exit key");
    f.s[kExit].add(bytes);
    f.queries += c.queries();
    f.stray_bytes += c.stray_bytes();
}

// What every program's run ends with: the resize there and back, the
// keys' figures, and the exit.
void finish(Figures& f, Child& c, const Keys& toggles, const Keys& downs, std::string_view quit) {
    f.s[kResize].add(static_cast<double>(c.resize(kWideCols, kWideRows).bytes));
    c.resize(kCols, kRows);
    f.s[kToggleBytes].add(mean(toggles.bytes));
    f.s[kToggleMs].add(median(toggles.times));
    f.s[kDownBytes].add(mean(downs.bytes));
    f.s[kDownMs].add(median(downs.times));
    end(f, c, quit);
}

Burst lanzor_menu(Figures* f, Child& c) {
    const Burst title = c.until_quiet(kFrameQuiet);
    if (!shows(title, "ntinue")) fail("Lanzor showed no title screen");
    if (f) frame(*f, c, title);
    if (f) {
        const long long before = c.run_ns();
        const Time from = Clock::now();
        c.read_for(kTitleWait);  // the rolling logo, read as it comes
        const long long after = c.run_ns();
        if (before >= 0 && after >= 0)
            f->s[kTitleCpu].add(100.0 * static_cast<double>(after - before) / 1e6 / ms(Clock::now() - from));
    }
    // Any key ends the title screen.
    const Burst menu = c.key(" ", kFrameQuiet);
    if (!shows(menu, "election")) fail("Lanzor showed no main menu");
    return menu;
}

void lanzor_run(Figures& f, const std::string& lanzor, const std::string& dir) {
    Child c({lanzor}, dir);
    const Burst menu = lanzor_menu(&f, c);
    f.s[kTitleMenu].add(static_cast<double>(menu.bytes));
    f.s[kTitleKeyMs].add(menu.latency_ms);
    // Knee Deep In The Dead, where the cursor starts: on, off, on, ...
    Keys toggles, downs;
    for (int k = 0; k < kToggles; ++k) press(f, toggles, c.key(" "));
    noops(f, c);
    f.s[kPeakMiB].add(static_cast<double>(c.peak_kib()) / 1024);
    for (int k = 0; k < kDowns + kToExternal; ++k) press(f, downs, c.key(c.down()));
    f.down_sizes.insert(f.down_sizes.end(), downs.bytes.begin(), downs.bytes.end());
    const Burst open = c.key(" ", kFrameQuiet);
    if (!shows(open, "Escape")) fail("Lanzor showed no WAD picker");
    f.s[kPickerOpen].add(static_cast<double>(open.bytes));
    const Burst close = c.key("\x1b", kFrameQuiet);
    if (!shows(close, "election")) fail("Lanzor did not go back to the menu from the picker");
    f.s[kPickerClose].add(static_cast<double>(close.bytes));
    finish(f, c, toggles, downs, "q");
}

// The first frame's size as the unthrottled runs measured it.
size_t frame_bytes(const Figures& f) {
    return f.s[kFirst].empty() ? SIZE_MAX : static_cast<size_t>(f.s[kFirst].mid());
}

// Lanzor's first frame and Downs with the read side at 9600 baud.
void lanzor_baud_run(Figures& f, const std::string& lanzor, const std::string& dir) {
    Child c({lanzor}, dir);
    // Its bytes as counted without the throttle: the logo rolls on meanwhile,
    // and its steps would queue behind the frame.
    const Burst title = c.until_quiet(kFrameQuiet, kFirstByte, kBaud, frame_bytes(f));
    if (!shows(title, "ntinue")) fail("Lanzor showed no title screen at 9600 baud");
    f.s[kBaudFirstMs].add(ms(title.last - c.forked()));
    if (!shows(c.key(" ", kFrameQuiet), "election")) fail("Lanzor showed no main menu");
    std::vector<double> t;
    for (int k = 0; k < kBaudDowns; ++k) t.push_back(c.key(c.down(), kKeyQuiet, kBaud).latency_ms);
    f.s[kBaudDownMs].add(median(t));
}

// Lanzor on the largest terminal a window size can name: its first frame,
// and its peak memory once it is drawn. The peers are not tried: a screen
// the size of the terminal would be 4 Gi cells.
void lanzor_huge_run(Figures& f, const std::string& lanzor, const std::string& dir) {
    Child c({lanzor}, dir, kHuge, kHuge);
    const Burst title = c.until_quiet(kFrameQuiet);
    if (!shows(title, "ntinue")) fail("Lanzor showed no title screen at 65535x65535");
    f.s[kHugeFirst].add(static_cast<double>(title.bytes));
    f.s[kHugePeakMiB].add(static_cast<double>(c.peak_kib()) / 1024);
}

// Lanzor's first frame under the names of terminals whose entries have
// neither rep nor bce: tmux's, whose erase fills with the background all
// the same, and GNU screen's, whose does not.
void lanzor_entry_runs(Figures& f, const std::string& lanzor, const std::string& dir) {
    for (auto [term, fig] :
         {std::pair{"tmux-256color", kTmuxFirst}, std::pair{"screen-256color", kScreenFirst}}) {
        Child c({lanzor}, dir, kCols, kRows, term);
        const Burst title = c.until_quiet(kFrameQuiet);
        if (!shows(title, "ntinue")) fail(std::string("Lanzor showed no title screen as ") + term);
        f.s[fig].add(static_cast<double>(title.bytes));
    }
}

// A peer: a --checklist of the menu's options at the menu's size.
struct Peer {
    std::string name, path;
    std::vector<std::string> command() const {
        std::vector<std::string> argv = {path,
                                         "--title",
                                         "Lanzor",
                                         "--checklist",
                                         "Choose the options, then Enter to play.",
                                         "25",
                                         "80",
                                         name == "whiptail" ? "16" : "0"};
        for (size_t k = 0; k < lanzor::kOptionCount; ++k) {
            argv.push_back(std::to_string(k + 1));
            argv.push_back(lanzor::kOptions[k].label);
            argv.push_back("off");
        }
        return argv;
    }
};

Burst peer_list(const Peer& p, Child& c, double rate = 0, size_t want = SIZE_MAX) {
    const Burst list = c.until_quiet(kFrameQuiet, kFirstByte, rate, want);
    if (!shows(list, "Knee")) fail(p.name + " showed no checklist");
    return list;
}

void peer_run(Figures& f, const Peer& p, const std::string& dir) {
    Child c(p.command(), dir);
    frame(f, c, peer_list(p, c));
    Keys toggles, downs;
    for (int k = 0; k < kToggles; ++k) press(f, toggles, c.key(" "));
    noops(f, c);
    f.s[kPeakMiB].add(static_cast<double>(c.peak_kib()) / 1024);
    // The list does not wrap, and whiptail's takes no Home: after its last
    // item Up keys, not counted, go back to the top.
    for (int k = 0, item = 0; k < kDowns + kToExternal; ++k) {
        if (item == 23) {
            for (int up = 0; up < 23; ++up) c.key(c.up());
            item = 0;
        }
        press(f, downs, c.key(c.down()));
        ++item;
    }
    f.down_sizes.insert(f.down_sizes.end(), downs.bytes.begin(), downs.bytes.end());
    finish(f, c, toggles, downs, "\x1b");
}

void peer_baud_run(Figures& f, const Peer& p, const std::string& dir) {
    Child c(p.command(), dir);
    f.s[kBaudFirstMs].add(ms(peer_list(p, c, kBaud, frame_bytes(f)).last - c.forked()));
    std::vector<double> t;
    for (int k = 0; k < kBaudDowns; ++k) t.push_back(c.key(c.down(), kKeyQuiet, kBaud).latency_ms);
    f.s[kBaudDownMs].add(median(t));
}

// Long names, all of one prefix: each is listed under an alias that depends
// on the others.
void fill(const std::string& dir, int from, int to) {
    char name[64];
    for (int k = from; k < to; ++k) {
        std::snprintf(name, sizeof name, "%s/MAPPACK_level%06d.wad", dir.c_str(), k);
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) fail(std::string(name) + ": " + std::strerror(errno));
        ::close(fd);
    }
}

// Lanzor's picker in `dir`: the growth of the peak from the menu to the open
// picker, and the peak in all.
void lanzor_picker_run(Figures& f, Figure fig, Series& peak, const std::string& lanzor,
                       const std::string& dir) {
    Child c({lanzor}, dir);
    lanzor_menu(nullptr, c);
    for (int k = 0; k < kToExternal; ++k) c.key(c.down());
    const long before = c.peak_kib();
    if (!shows(c.key(" ", kFrameQuiet), "Escape")) fail("Lanzor showed no WAD picker");
    const long after = c.peak_kib();
    f.s[fig].add(static_cast<double>(after - before) / 1024);
    peak.add(static_cast<double>(after) / 1024);
}

// dialog's file selection box in `dir`: its peak in all.
void dialog_fselect_run(Figures& f, Figure fig, const std::string& dialog, const std::string& dir) {
    Child c({dialog, "--fselect", dir + "/", "25", "80"}, dir);
    // It draws its box before it reads the directory.
    Burst b;
    for (const Time end = Clock::now() + milliseconds(20000); !shows(b, "MAPPACK") && Clock::now() < end;)
        b.text += c.until_quiet(kFrameQuiet).text;
    if (!shows(b, "MAPPACK")) fail("dialog's --fselect showed no file");
    f.s[fig].add(static_cast<double>(c.peak_kib()) / 1024);
}

std::string first_line_of(const std::string& path) {
    std::string out;
    int fds[2];
    if (::pipe(fds) != 0) return out;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::execl(path.c_str(), path.c_str(), "--version", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    out = out.substr(0, out.find('\n'));
    if (out.rfind("Version: ", 0) == 0) out.erase(0, 9);
    return out;
}

std::string num(double v, int decimals) {
    if (std::isnan(v)) return "n/a";
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", decimals, v);
    return s;
}

// The median, and its spread over the runs where there is one.
std::string cell(const Series& s, int decimals) {
    if (s.empty()) return "—";
    const std::string mid = num(s.mid(), decimals), lo = num(s.lo(), decimals), hi = num(s.hi(), decimals);
    return lo == hi ? mid : mid + " (" + lo + "–" + hi + ")";
}

// Lanzor's figure over the peer's, only when their spreads do not overlap.
std::string ratio(const Series& l, const Series& p) {
    if (l.empty() || p.empty()) return "—";
    if (!(l.hi() < p.lo() || p.hi() < l.lo())) return "within spread";
    if (p.mid() == 0) return "—";
    const double r = l.mid() / p.mid();
    return num(r, r < 0.1 ? 3 : 2);
}

struct Goal {
    double max;  // met when Lanzor's median is at most this; NAN: no figure
    std::string text;
};

// Pads to `width` characters, not bytes: the dash is three bytes.
std::string pad(const std::string& s, size_t width) {
    size_t chars = 0;
    for (unsigned char ch : s) chars += (ch & 0xc0) != 0x80;
    std::string out = s;
    if (chars < width) out.append(width - chars, ' ');
    return out;
}

std::string goal_cell(const Goal& g, const Series& l) {
    if (std::isnan(g.max) || l.empty()) return g.text;
    return g.text + (l.mid() <= g.max ? ": met" : ": NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s /path/to/lanzor /path/to/dialog /path/to/whiptail\n", argv[0]);
        return 2;
    }
    char resolved[PATH_MAX];
    if (!::realpath(argv[1], resolved)) fail(std::string(argv[1]) + ": " + std::strerror(errno));
    const std::string lanzor = resolved;
    const std::vector<Peer> peers = {{"dialog", argv[2]}, {"whiptail", argv[3]}};
    std::vector<std::string> versions;
    for (const Peer& p : peers) {
        if (p.path.empty() || p.path[0] != '/') fail(p.name + " must be named by an absolute path");
        versions.push_back(first_line_of(p.path));
        if (versions.back().empty()) fail("cannot run " + p.path);
    }
    int runs = 7;
    if (const char* r = std::getenv("PEER_BENCH_RUNS")) runs = std::max(1, std::atoi(r));
    char templ[] = "/tmp/lanzor-peer-XXXXXX";
    if (!::mkdtemp(templ)) fail(std::string("mkdtemp: ") + std::strerror(errno));
    const std::string dir = templ, crowd = dir + "/crowd", empty = dir + "/empty";
    std::filesystem::create_directory(crowd);
    std::filesystem::create_directory(empty);
    ::signal(SIGPIPE, SIG_IGN);

    // The programs in turn within each run, so that a slow moment of the
    // machine falls on all of them.
    Figures l, d, w;
    std::array<Figures*, 2> pf = {&d, &w};
    for (int k = 0; k < runs; ++k) {
        lanzor_run(l, lanzor, empty);
        for (size_t p = 0; p < peers.size(); ++p) peer_run(*pf[p], peers[p], empty);
    }
    for (int k = 0; k < runs; ++k) {
        lanzor_baud_run(l, lanzor, empty);
        lanzor_huge_run(l, lanzor, empty);
        lanzor_entry_runs(l, lanzor, empty);
        for (size_t p = 0; p < peers.size(); ++p) peer_baud_run(*pf[p], peers[p], empty);
    }
    int filled = 0;
    for (size_t n = 0; n < kPickerFiles.size(); ++n) {
        fill(crowd, filled, kPickerFiles[n]);
        filled = kPickerFiles[n];
        const Figure fig = n == 0 ? kPicker10k : kPicker100k;
        for (int k = 0; k < runs; ++k) {
            lanzor_picker_run(l, fig, l.picker_peak[n], lanzor, crowd);
            dialog_fselect_run(d, fig, peers[0].path, crowd);
        }
    }
    std::filesystem::remove_all(dir);

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    // As given, so that a table made from a checkout names no one's home.
    std::printf("Lanzor (%s) beside dialog %s and whiptail (%s), %s,\n", argv[1], versions[0].c_str(),
                versions[1].c_str(), date);
    std::printf(
        "each on an %dx%d pty, TERM=xterm-256color, C.UTF-8; medians of %d runs of each\n"
        "program (min–max over the runs); L/d and L/w only where the spreads do not overlap:\n\n",
        kCols, kRows, runs);

    const Series& dialog_peak = d.s[kPeakMiB];
    const double best_resize = std::min(d.s[kResize].mid(), w.s[kResize].mid());
    struct RowSpec {
        Figure fig;
        const char* what;
        int decimals;
        Goal goal;
    };
    const std::vector<RowSpec> rows = {
        {kExit, "bytes on exit (q; Esc)", 0, {300, "<= 300"}},
        {kFirst, "bytes, first frame (title; list)", 0, {1000, "<= 1000 (terminfo has rep)"}},
        {kTitleMenu, "bytes, title -> menu", 0, {1.3 * 2566, "<= 1.3 x 2566"}},
        {kPickerOpen, "bytes, picker open", 0, {1.3 * 1224, "<= 1.3 x 1224"}},
        {kPickerClose, "bytes, picker close", 0, {1.3 * 2566, "<= 1.3 x 2566"}},
        {kResize, "bytes, resize to 100x30", 0, {best_resize, "below every peer"}},
        {kDownBytes, "bytes per Down (run's mean)", 1, {4, "<= 4"}},
        {kToggleBytes, "bytes per toggle (run's mean)", 1, {10, "<= 10"}},
        {kTitleKeyMs, "key on the title -> menu, ms", 1, {5, "<= 5 ms"}},
        {kStartMs, "start -> first frame, ms", 2, {NAN, ""}},
        {kDownMs, "Down -> update, ms (run's median)", 3, {NAN, ""}},
        {kToggleMs, "toggle -> update, ms (run's median)", 3, {NAN, ""}},
        {kBaudFirstMs, "9600 baud: start -> whole first frame, ms", 0, {NAN, ""}},
        {kBaudDownMs, "9600 baud: Down -> whole update, ms", 1, {NAN, ""}},
        {kPeakMiB, "peak memory at 80x25 (VmHWM), MiB", 2, {dialog_peak.mid(), "<= dialog's"}},
        {kPicker10k, "picker, 10,000 long names, MiB", 2, {NAN, ""}},
        {kPicker100k, "picker, 100,000 long names, MiB", 2, {1, "<= +1 MiB"}},
        {kNoopUs, "CPU per key that changes nothing, us", 1, {NAN, ""}},
        {kTitleCpu, "CPU idle on the title, % of a core", 4, {NAN, ""}},
        {kTmuxFirst, "bytes, first frame, TERM=tmux-256color", 0, {1500, "<= 1500 (no rep)"}},
        {kScreenFirst, "bytes, first frame, TERM=screen-256color", 0, {NAN, "no rep, no bce"}},
        {kHugeFirst, "bytes, first frame at 65535x65535", 0, {NAN, ""}},
        {kHugePeakMiB, "peak memory at 65535x65535, MiB", 2, {NAN, ""}},
    };
    const std::vector<size_t> widths = {41, 22, 22, 22, 13, 13, 35};
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string out = "|";
        for (size_t k = 0; k < cells.size(); ++k) {
            out += ' ';
            out += pad(cells[k], widths[k]);
            out += " |";
        }
        std::printf("%s\n", out.c_str());
    };
    line({"Figure", "Lanzor", "dialog", "whiptail", "L/d", "L/w", "Lanzor goal"});
    std::string rule = "|";
    for (size_t wd : widths) rule += std::string(wd + 2, '-') + "|";
    std::printf("%s\n", rule.c_str());
    for (const RowSpec& r : rows) {
        const bool picker = r.fig == kPicker10k || r.fig == kPicker100k;
        std::string mine = cell(l.s[r.fig], r.decimals);
        if (picker) mine.insert(mine.begin(), '+');
        line({r.what, mine, cell(d.s[r.fig], r.decimals), cell(w.s[r.fig], r.decimals),
              picker ? "—" : ratio(l.s[r.fig], d.s[r.fig]), ratio(l.s[r.fig], w.s[r.fig]),
              goal_cell(r.goal, l.s[r.fig])});
    }

    const auto sizes = [](const std::vector<double>& v) {
        std::vector<double> u = v;
        std::sort(u.begin(), u.end());
        u.erase(std::unique(u.begin(), u.end()), u.end());
        std::string s;
        for (size_t k = 0; k < u.size() && k < 8; ++k) s += (k ? ", " : "") + num(u[k], 0);
        return u.size() > 8 ? s + ", ..." : s;
    };
    std::printf(
        "\n- Lanzor's picker rows: the growth of its peak from the menu to the open\n"
        "  picker. Its peak in all: %s MiB at 10,000,\n"
        "  %s MiB at 100,000. dialog's: its --fselect box of the same directory,\n"
        "  its peak in all.\n",
        cell(l.picker_peak[0], 2).c_str(), cell(l.picker_peak[1], 2).c_str());
    std::printf("- Sizes of a Down seen, in bytes: Lanzor %s;\n  dialog %s;\n  whiptail %s.\n",
                sizes(l.down_sizes).c_str(), sizes(d.down_sizes).c_str(), sizes(w.down_sizes).c_str());
    std::printf(
        "- Keys with no update: Lanzor %d, dialog %d, whiptail %d; of the %d F11 a run,\n"
        "  answered with output: %d, %d, %d; terminal queries answered: %d, %d, %d;\n"
        "  output outside any key's update: %zu, %zu, %zu bytes.\n",
        l.silent_keys, d.silent_keys, w.silent_keys, kNoops, l.noisy_noops, d.noisy_noops, w.noisy_noops,
        l.queries, d.queries, w.queries, l.stray_bytes, d.stray_bytes, w.stray_bytes);
    return 0;
}
