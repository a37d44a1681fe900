// Lanzor beside Debian's dialog (a 24-item --checklist), each the real program
// on its own 80x25 pseudo-terminal with TERM=xterm-256color in C.UTF-8: bytes
// per screen update, start-up and key-to-update times, processor time while
// waiting and peak memory. Prints one Markdown table with Lanzor's targets,
// the one docs/benchmarks.md shows; reports what it measured and exits 1
// only when it could not run.
// Usage: peer_bench path/to/lanzor [path/to/dialog]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "screens/menu/options.h"

namespace {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using std::chrono::milliseconds;

constexpr int kCols = 80, kRows = 25;
constexpr int kKeys = 200;       // measured Down keys, and Space keys, per program
constexpr int kStarts = 5;       // starts of each program, for the start-up median
constexpr int kConfirms = 20;    // Lanzor's confirmation box opened and closed in the long run
constexpr auto kWait = milliseconds(3000);  // each processor-time phase
// A frame has ended when the output has been quiet this long; shorter than the
// title logo's 600 ms step, and far longer than any gap inside one update.
constexpr auto kFrameQuiet = milliseconds(100);
constexpr auto kKeyQuiet = milliseconds(10);
constexpr auto kFirstByte = milliseconds(3000);  // an update that has not begun by then never will

// Lanzor's targets.
constexpr double kMaxArrowBytes = 16, kMaxToggleBytes = 48, kMaxCloseBytes = 2000;
constexpr double kMaxKeyMs = 1.0, kMaxWaitPercent = 0.5, kMaxMiB = 5.0;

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

double maximum(const std::vector<double>& v) {
    return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
}

// Output of one update: everything read until the terminal went quiet.
struct Burst {
    size_t bytes = 0;
    Time last{};  // when the read that brought the last byte returned
    double latency_ms = NAN;  // from the key's write to `last`, for a key's update
    std::string text;
};

struct CpuSample {
    long ticks = 0;       // utime + stime
    long long run_ns = -1;  // from schedstat; -1 when the kernel has none
    Time at{};
};

struct WaitCost {
    double seconds = 0, tick_percent = 0, run_percent = NAN;
    long ticks = 0;
    size_t bytes = 0;  // what the program drew meanwhile (the rolling logo)
    double percent() const { return std::isnan(run_percent) ? tick_percent : run_percent; }
};

// A program on a pseudo-terminal of its own. Plays the terminal's part: it
// follows the cursor-key mode the program asks for and answers the queries a
// program could stall on.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& dir, bool mute_stderr) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        winsize ws{};
        ws.ws_col = kCols;
        ws.ws_row = kRows;
        forked_ = Clock::now();
        pid_ = ::forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ < 0) fail(std::string("forkpty: ") + std::strerror(errno));
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LANG", "C.UTF-8", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("HOME", dir.c_str(), 1);  // no personal .dialogrc
            for (const char* v : {"COLUMNS", "LINES", "DIALOGRC", "ESCDELAY", "TERMINFO"}) ::unsetenv(v);
            if (mute_stderr) {
                const int null = ::open("/dev/null", O_WRONLY);
                if (null >= 0) ::dup2(null, STDERR_FILENO);
            }
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    ~Child() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(fd_);
    }

    Time forked() const { return forked_; }
    int queries() const { return queries_; }

    // The keys as the terminal sends them in the mode the program chose.
    std::string down() const { return app_cursor_ ? "\x1bOB" : "\x1b[B"; }
    std::string home() const { return app_cursor_ ? "\x1bOH" : "\x1b[H"; }

    // Reads until the output has been quiet for `quiet`, or, when nothing
    // comes at all, for `first`.
    Burst until_quiet(Clock::duration quiet, Clock::duration first = kFirstByte) {
        Burst b;
        const Time start = Clock::now();
        for (;;) {
            const Time deadline = b.bytes ? b.last + quiet : start + first;
            if (!wait_readable(deadline)) break;
            if (!take(&b)) break;
        }
        return b;
    }

    // Writes a key and reads its update.
    Burst key(std::string_view k, Clock::duration quiet = kKeyQuiet) {
        Burst stray = until_quiet(Clock::duration::zero(), Clock::duration::zero());
        stray_bytes_ += stray.bytes;
        const Time sent = Clock::now();
        put(k);
        Burst b = until_quiet(quiet);
        if (b.bytes) b.latency_ms = ms(b.last - sent);
        return b;
    }

    size_t stray_bytes() const { return stray_bytes_; }

    // Processor time over `span` while the program waits; its output is read
    // meanwhile so that it never blocks on a full terminal.
    WaitCost wait_cost(Clock::duration span) {
        const CpuSample a = cpu();
        Burst b;
        const Time end = a.at + span;
        while (wait_readable(end) && take(&b)) {}
        const CpuSample z = cpu();
        WaitCost w;
        w.seconds = std::chrono::duration<double>(z.at - a.at).count();
        w.ticks = z.ticks - a.ticks;
        w.tick_percent = 100.0 * static_cast<double>(w.ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) /
                         w.seconds;
        if (a.run_ns >= 0 && z.run_ns >= 0)
            w.run_percent = 100.0 * static_cast<double>(z.run_ns - a.run_ns) / 1e9 / w.seconds;
        w.bytes = b.bytes;
        return w;
    }

    // Peak resident memory so far, in KiB.
    long peak_kib() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        return -1;
    }

    // Reads to the end of its output and reaps it; a program that has not
    // ended within `grace` is killed. True when it ended by itself.
    bool finish(Clock::duration grace = milliseconds(2000)) {
        const Time end = Clock::now() + grace;
        Burst sink;
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                return true;
            }
            if (Clock::now() >= end) break;
            if (wait_readable(std::min(end, Clock::now() + milliseconds(20)))) take(&sink);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
        return false;
    }

private:
    bool wait_readable(Time deadline) {
        if (closed_) return false;
        const auto left = deadline - Clock::now();
        const int timeout = left <= Clock::duration::zero()
                                ? 0
                                : static_cast<int>(std::ceil(ms(left)));
        pollfd pfd{fd_, POLLIN, 0};
        const int r = ::poll(&pfd, 1, timeout);
        return r > 0;
    }

    // One read into b; false once the program has closed its terminal.
    bool take(Burst* b) {
        char buf[65536];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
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

    void put(std::string_view s) {
        while (!s.empty()) {
            const ssize_t w = ::write(fd_, s.data(), s.size());
            if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (w <= 0) return;
            s.remove_prefix(static_cast<size_t>(w));
        }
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
        each("\x1b[6n", [&] { ++queries_; put("\x1b[1;1R"); });
        for (std::string_view da : {"\x1b[c", "\x1b[0c"}) each(da, [&] { ++queries_; put("\x1b[?62c"); });
        for (std::string_view da : {"\x1b[>c", "\x1b[>0c"}) each(da, [&] { ++queries_; put("\x1b[>0;0;0c"); });
        tail_ = seen.substr(seen.size() - std::min<size_t>(seen.size(), 5));
    }

    CpuSample cpu() const {
        CpuSample s;
        s.at = Clock::now();
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name may hold blanks; the fields after it do not.
        const size_t close = all.rfind(')');
        if (close != std::string::npos) {
            std::istringstream rest(all.substr(close + 1));
            std::string field;
            for (int k = 3; k <= 15 && rest >> field; ++k)  // field 3 is the state
                if (k == 14 || k == 15) s.ticks += std::atol(field.c_str());
        }
        std::ifstream sched("/proc/" + std::to_string(pid_) + "/schedstat");
        long long run = -1;
        if (sched >> run) s.run_ns = run;
        return s;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    Time forked_{};
    bool closed_ = false, reaped_ = false, app_cursor_ = false;
    int queries_ = 0;
    size_t stray_bytes_ = 0;
    std::string tail_;
};

bool shows(const Burst& b, std::string_view text) { return b.text.find(text) != std::string::npos; }

// What one program measured; an empty vector is "no analogue".
struct Figures {
    std::vector<double> arrow_bytes, toggle_bytes, frame_bytes, open_bytes, close_bytes;
    std::vector<double> start_ms, arrow_ms, toggle_ms, open_ms, close_ms;
    std::optional<WaitCost> wait_title, wait_menu;
    long peak_kib = -1;
    int queries = 0, silent_keys = 0;
    size_t stray_bytes = 0;
};

void keep(Figures& f, std::vector<double>& bytes, std::vector<double>& times, const Burst& b) {
    bytes.push_back(static_cast<double>(b.bytes));
    if (b.bytes) times.push_back(b.latency_ms);
    else ++f.silent_keys;
}

void start(Figures& f, Child& c, const Burst& frame) {
    f.frame_bytes.push_back(static_cast<double>(frame.bytes));
    f.start_ms.push_back(ms(frame.last - c.forked()));
}

void lanzor_run(Figures& f, const std::string& lanzor, const std::string& dir, bool long_run) {
    Child c({lanzor}, dir, false);
    const Burst title = c.until_quiet(kFrameQuiet);
    if (!shows(title, "ntinue")) fail("Lanzor showed no title screen");
    start(f, c, title);
    if (long_run) f.wait_title = c.wait_cost(kWait);
    // Any key ends the title screen once its current logo step is over.
    if (!shows(c.key(" ", kFrameQuiet), "election")) fail("Lanzor showed no main menu");
    if (long_run) {
        f.wait_menu = c.wait_cost(kWait);
        // Knee Deep In The Dead, where the cursor starts: on, off, on, ...
        for (int k = 0; k < kKeys; ++k) keep(f, f.toggle_bytes, f.toggle_ms, c.key(" "));
        // Down wraps round the left column.
        for (int k = 0; k < kKeys; ++k) keep(f, f.arrow_bytes, f.arrow_ms, c.key(c.down()));
    }
    for (int k = 0; k < (long_run ? kConfirms : 1); ++k) {
        const Burst open = c.key("\r");
        if (!shows(open, "Play")) fail("Lanzor showed no confirmation box");
        keep(f, f.open_bytes, f.open_ms, open);
        keep(f, f.close_bytes, f.close_ms, c.key("n"));
    }
    if (long_run) f.peak_kib = c.peak_kib();
    c.key("q");
    if (!c.finish()) fail("Lanzor did not end on q");
    f.queries += c.queries();
    f.stray_bytes += c.stray_bytes();
}

std::vector<std::string> dialog_command(const std::string& dialog) {
    std::vector<std::string> argv = {dialog, "--title", "Lanzor", "--checklist",
                                     "Choose the options, then Enter to play.", "25", "80", "0"};
    for (int k = 0; k < 24; ++k) {
        argv.push_back(std::to_string(k + 1));
        argv.push_back(lanzor::kOptions[k].label);
        argv.push_back("off");
    }
    for (const char* a : {"--and-widget", "--yesno", "Play DooM With These Options?", "5", "50"})
        argv.push_back(a);
    return argv;
}

void dialog_run(Figures& f, const std::string& dialog, const std::string& dir, bool long_run) {
    Child c(dialog_command(dialog), dir, true);  // its answer goes to standard error
    const Burst list = c.until_quiet(kFrameQuiet);
    if (!shows(list, "Knee")) fail("dialog showed no checklist");
    start(f, c, list);
    if (long_run) {
        f.wait_menu = c.wait_cost(kWait);
        for (int k = 0; k < kKeys; ++k) keep(f, f.toggle_bytes, f.toggle_ms, c.key(" "));
        // The list does not wrap: after its last item Home, not counted,
        // goes back to the top.
        for (int k = 0, item = 0; k < kKeys; ++k) {
            if (item == 23) {
                c.key(c.home());
                item = 0;
            }
            keep(f, f.arrow_bytes, f.arrow_ms, c.key(c.down()));
            ++item;
        }
    }
    const Burst open = c.key("\r");
    if (!shows(open, "Play")) fail("dialog showed no yes/no box");
    keep(f, f.open_bytes, f.open_ms, open);
    if (long_run) f.peak_kib = c.peak_kib();
    c.key("n");  // No ends dialog: nothing of it comes back
    if (!c.finish()) fail("dialog did not end on n");
    f.queries += c.queries();
    f.stray_bytes += c.stray_bytes();
}

std::string first_line_of(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char line[256];
        if (std::fgets(line, sizeof line, p)) out = line;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string num(double v, int decimals) {
    if (std::isnan(v)) return "n/a";
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", decimals, v);
    return s;
}

std::string ratio(double l, double d) {
    if (std::isnan(l) || std::isnan(d) || d == 0) return "n/a";
    return num(l / d, l / d < 0.1 ? 3 : 2);
}

std::string verdict(bool met) { return met ? "met" : "NOT met"; }

// Markdown, padded so that it reads as a table in the terminal too.
void row(const char* what, const std::string& l, const std::string& d, const std::string& ratio,
         const std::string& target) {
    std::printf("| %-38s | %7s | %7s | %6s | %-29s |\n", what, l.c_str(), d.c_str(), ratio.c_str(),
                target.c_str());
}

void row(const char* what, double l, double d, int decimals, const std::string& target = "") {
    row(what, num(l, decimals), num(d, decimals), ratio(l, d), target);
}

double wait_percent(const std::optional<WaitCost>& w) { return w ? w->percent() : NAN; }

std::string wait_detail(const char* who, const char* phase, const std::optional<WaitCost>& w) {
    if (!w) return "";
    char s[200];
    std::snprintf(s, sizeof s, "- %s, %s: %ld ticks (%.3f%%), run time %s%% over %.2f s, %zu bytes drawn\n",
                  who, phase, w->ticks, w->tick_percent, num(w->run_percent, 4).c_str(), w->seconds, w->bytes);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s path/to/lanzor [path/to/dialog]\n", argv[0]);
        return 2;
    }
    char resolved[PATH_MAX];
    if (!::realpath(argv[1], resolved)) fail(std::string(argv[1]) + ": " + std::strerror(errno));
    const std::string lanzor = resolved;
    const std::string dialog = argc > 2 ? argv[2] : "dialog";
    std::string dialog_version = first_line_of("'" + dialog + "' --version 2>&1");
    if (dialog_version.empty()) fail("cannot run " + dialog);
    if (dialog_version.rfind("Version: ", 0) == 0) dialog_version.erase(0, 9);
    char templ[] = "/tmp/lanzor-peer-XXXXXX";
    if (!::mkdtemp(templ)) fail(std::string("mkdtemp: ") + std::strerror(errno));
    const std::string dir = templ;
    ::signal(SIGPIPE, SIG_IGN);

    Figures l, d;
    for (int k = 0; k < kStarts; ++k) {
        lanzor_run(l, lanzor, dir, k == 0);
        dialog_run(d, dialog, dir, k == 0);
    }
    ::rmdir(dir.c_str());

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    // As given, so that a table made from a checkout names no one's home.
    std::printf("Lanzor (%s) beside dialog %s, %s,\n", argv[1], dialog_version.c_str(), date);
    std::printf("each on an %dx%d pty, TERM=xterm-256color, C.UTF-8:\n\n", kCols, kRows);
    row("", "Lanzor", "dialog", "L/d", "Lanzor target");
    std::printf("|%s|%s:|%s:|%s:|%s|\n", std::string(40, '-').c_str(), std::string(8, '-').c_str(),
                std::string(8, '-').c_str(), std::string(7, '-').c_str(), std::string(31, '-').c_str());

    const double arrow_max = maximum(l.arrow_bytes), toggle_max = maximum(l.toggle_bytes);
    const double close_max = maximum(l.close_bytes);
    const auto at_most = [](double limit, double v, const char* what) {
        char s[80];
        std::snprintf(s, sizeof s, "<= %g (%s %g): %s", limit, what, v, verdict(v <= limit).c_str());
        return std::string(s);
    };
    row("bytes per Down, mean", mean(l.arrow_bytes), mean(d.arrow_bytes), 1,
        at_most(kMaxArrowBytes, arrow_max, "max"));
    row("bytes per Space (toggle), mean", mean(l.toggle_bytes), mean(d.toggle_bytes), 1,
        at_most(kMaxToggleBytes, toggle_max, "max"));
    row("bytes of the first full frame", median(l.frame_bytes), median(d.frame_bytes), 0);
    row("bytes opening the confirmation", median(l.open_bytes), median(d.open_bytes), 0);
    row("bytes closing it", median(l.close_bytes), median(d.close_bytes), 0,
        at_most(kMaxCloseBytes, close_max, "max"));

    const double start_l = median(l.start_ms), start_d = median(d.start_ms);
    char start_target[80];
    std::snprintf(start_target, sizeof start_target, "<= dialog's: %s", verdict(start_l <= start_d).c_str());
    char starts[64];
    std::snprintf(starts, sizeof starts, "start-up to first frame, ms (med of %d)", kStarts);
    row(starts, start_l, start_d, 2, start_target);
    const auto under = [](double limit, double v, const char* unit) {
        char s[80];
        std::snprintf(s, sizeof s, "< %g %s: %s", limit, unit, verdict(v < limit).c_str());
        return std::string(s);
    };
    char keys[64];
    std::snprintf(keys, sizeof keys, "Down -> update, ms (median of %d)", kKeys);
    row(keys, median(l.arrow_ms), median(d.arrow_ms), 3, under(kMaxKeyMs, median(l.arrow_ms), "ms"));
    std::snprintf(keys, sizeof keys, "Space -> update, ms (median of %d)", kKeys);
    row(keys, median(l.toggle_ms), median(d.toggle_ms), 3, under(kMaxKeyMs, median(l.toggle_ms), "ms"));
    std::snprintf(keys, sizeof keys, "Enter -> box open, ms (med %zu / %zu)", l.open_ms.size(), d.open_ms.size());
    row(keys, median(l.open_ms), median(d.open_ms), 3, under(kMaxKeyMs, median(l.open_ms), "ms"));
    std::snprintf(keys, sizeof keys, "N -> box closed, ms (median of %zu)", l.close_ms.size());
    row(keys, median(l.close_ms), median(d.close_ms), 3, under(kMaxKeyMs, median(l.close_ms), "ms"));

    const double title_pct = wait_percent(l.wait_title), menu_pct = wait_percent(l.wait_menu);
    row("CPU waiting on title screen, % core", title_pct, NAN, 4, under(kMaxWaitPercent, title_pct, "%"));
    row("CPU waiting on menu/checklist, % core", menu_pct, wait_percent(d.wait_menu), 4,
        under(kMaxWaitPercent, menu_pct, "%"));
    const double mib_l = l.peak_kib / 1024.0, mib_d = d.peak_kib / 1024.0;
    row("peak resident memory (VmHWM), MiB", mib_l, mib_d, 2, under(kMaxMiB, mib_l, "MiB"));

    std::printf("\nLanzor's first frame is its title screen. dialog's analogues: Down and Space\n"
                "in the checklist (Home, not counted, after its last item; Lanzor's Down wraps\n"
                "round its column); its first frame is the checklist; opening is Enter on the\n"
                "checklist, which brings up its --and-widget --yesno box; closing has none (No\n"
                "ends dialog, nothing returns to the list), nor has the title screen.\n");
    std::printf("Bytes are everything read until the pty was quiet for %lld ms (%lld ms for a\n"
                "frame); times run to the read that brought the last byte.\n",
                static_cast<long long>(kKeyQuiet.count()), static_cast<long long>(kFrameQuiet.count()));
    std::printf("\n%s%s%s", wait_detail("Lanzor", "title", l.wait_title).c_str(),
                wait_detail("Lanzor", "menu", l.wait_menu).c_str(),
                wait_detail("dialog", "checklist", d.wait_menu).c_str());
    std::printf("- terminal queries answered: Lanzor %d, dialog %d; keys with no update: %d, %d;\n"
                "  output outside any key's update: %zu, %zu bytes\n",
                l.queries, d.queries, l.silent_keys, d.silent_keys, l.stray_bytes, d.stray_bytes);
    return 0;
}
