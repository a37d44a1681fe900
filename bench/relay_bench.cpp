// What the relay between the user's terminal and the game's costs: 10 MiB
// printed by a game, through Lanzor and straight on the same kind of pty,
// and a key's way to the game and back, both ways. Run by hand
// (docs/benchmarks.md): relay_bench LANZOR [RUNS].
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty.h"

using lanzor::test::PtyProgram;
using Clock = std::chrono::steady_clock;

namespace {

// The payload itself is only the letter x and newlines, so neither marker can turn up inside it
// and end a measurement early.
constexpr char kStart[] = "PAYLOAD-START";
constexpr char kEnd[] = "PAYLOAD-END";
constexpr size_t kPayload = 10u << 20;

// Ends the whole bench with status 1, so a step that failed can't leave a missing or partial
// figure in the table, which is printed only after the last run.
[[noreturn]] void give_up(const char* what) {
    std::fprintf(stderr, "relay_bench: %s\n", what);
    std::exit(1);
}

// Fractional milliseconds, since a key's round trip may be well under one. The steady clock keeps
// a change of the system time out of the figures.
double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Reads the master until marker has come (looked for in what is new and
// the bytes before it); false after limit. Counts what was read.
bool read_to(PtyProgram& p, const std::string& marker, size_t* count, double limit_ms = 20000) {
    const auto start = Clock::now();
    std::string tail;
    char buf[65536];
    while (ms_since(start) < limit_ms) {
        pollfd pfd{p.master(), POLLIN, 0};
        // Waking at least every 100 ms lets the loop check the limit even when nothing comes; a
        // timeout and a failed poll both just go round again.
        if (::poll(&pfd, 1, 100) <= 0) continue;
        const ssize_t n = ::read(p.master(), buf, sizeof buf);
        if (n <= 0) return false;  // the program and the pty have gone
        *count += static_cast<size_t>(n);
        tail.append(buf, static_cast<size_t>(n));
        if (tail.find(marker) != std::string::npos) return true;
        // Keeping the last 256 bytes finds a marker split between two reads: PAYLOAD- at the end
        // of one and END at the start of the next still match. A marker must stay shorter than
        // this. Trimming also keeps each search short while megabytes pass through.
        if (tail.size() > 256) tail.erase(0, tail.size() - 256);
    }
    return false;
}

// Lanzor on its title, then the menu's launch of the directory's doom.
bool launch(PtyProgram& p) {
    // Each key waits for the text of the screen it is meant for, so none is sent ahead to an
    // earlier screen. The first text that fails to come within its 5 seconds ends the launch.
    if (!p.read_until("Press Any Key", std::chrono::seconds(5))) return false;
    p.send("x");
    if (!p.read_until("(Level Selection)", std::chrono::seconds(5))) return false;
    p.send("\r");
    if (!p.read_until("Y/N", std::chrono::seconds(5))) return false;
    p.send("y");
    return true;
}

// Sorts its own copy, so the caller's order stands. With an even count it takes the upper of the
// two middle values: 200 samples give v[100], the 101st smallest. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Needs at least one value, as the smallest and largest are dereferenced directly.
std::string spread(const std::vector<double>& v) {
    char text[96];
    std::snprintf(text, sizeof text, "%.2f (%.2f–%.2f)", median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

// The echoing game: its terminal raw, every byte written back, q ends it.
int echo_game() {
    // Raw mode hands over each key without waiting for Enter and turns off the terminal's own
    // echo, which would otherwise answer before the game did. ECHO-READY is written only after the
    // switch, so whoever waits for it sends keys to a raw terminal.
    termios t;
    ::tcgetattr(0, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(0, TCSANOW, &t);
    (void)!::write(1, "ECHO-READY", 10);
    for (char c; ::read(0, &c, 1) == 1 && c != 'q';) (void)!::write(1, &c, 1);
    return 0;
}

// Run time (ns) and times run, from /proc/PID/schedstat.
bool schedstat(pid_t pid, long long* run_ns, long long* runs) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long wait_ns;
    // The waiting time is read only to get past the second field. A file that can't be opened or
    // parsed gives false.
    return static_cast<bool>(in >> *run_ns >> wait_ns >> *runs);
}

// A key's round trip to the game, in ms, for each of keys keys.
std::vector<double> round_trips(PtyProgram& p, int keys) {
    std::vector<double> out;
    char buf[256];
    for (int k = 0; k < keys; ++k) {
        // Neighbouring keys always differ, so a late echo of the last key isn't taken for this
        // one's: k = 15 sends p, k = 16 sends r.
        const char key = "abcdefghijklmnoprstuvwxyz"[k % 25];  // no q, which ends the game
        const auto start = Clock::now();
        p.send(std::string(1, key));
        bool got = false;
        while (!got && ms_since(start) < 2000) {
            pollfd pfd{p.master(), POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0) continue;
            const ssize_t n = ::read(p.master(), buf, sizeof buf);
            if (n <= 0) give_up("the echoing game has gone");
            // Looks at every byte read, as the echo may come with other output around it.
            for (ssize_t i = 0; i < n; ++i) got = got || buf[i] == key;
        }
        // A key with no echo within 2 seconds adds no sample, so the result can be shorter than
        // keys.
        if (got) out.push_back(ms_since(start));
        ::usleep(2000);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before LANZOR is read from the arguments: the bench runs itself as the echoing
    // game, and the option would otherwise be taken for a path.
    if (argc == 2 && std::string(argv[1]) == "--echo-game") return echo_game();
    if (argc < 2) {
        std::fprintf(stderr, "usage: relay_bench LANZOR [RUNS]\n");
        return 2;
    }
    // Run from the scratch directory: the path must hold from there.
    const std::string lanzor = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    char self[4096];
    // readlink adds no terminating zero, hence the byte kept free for it.
    const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = '\0';
    char dir_template[] = "/tmp/relay-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dir_template);
    {
        // 10 MiB of text in lines of 80, as a game's log would print it.
        std::ofstream text(dir + "/payload");
        const std::string line = std::string(79, 'x') + "\n";
        // 10485760 / 80 is exactly 131072 lines. The end of the block closes the file, so all of
        // it is written before a game reads it.
        for (size_t n = 0; n < kPayload; n += line.size()) text << line;
    }
    const std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin",
                                          "HOME=" + dir};
    auto write_doom = [&](const std::string& body) {
        std::ofstream(dir + "/doom") << "#!/bin/sh\n" << body << "\n";
        ::chmod((dir + "/doom").c_str(), 0755);
    };

    std::vector<double> straight, relayed, key_straight, key_relayed, idle_us, idle_runs;
    size_t bytes_straight = 0, bytes_relayed = 0;
    for (int run = 0; run < runs; ++run) {
        write_doom(std::string("printf ") + kStart + "; cat payload; printf " + kEnd + "; sleep 0.2");
        {
            PtyProgram p({dir + "/doom"}, env, dir);
            size_t n = 0;
            if (!read_to(p, kStart, &n)) give_up("no start of the payload");
            // Timing from the start marker leaves process start, and below the menu, out of the
            // figure. The count restarts too, so payload bytes that came in the same read as the
            // marker aren't in it.
            const auto t = Clock::now();
            n = 0;
            if (!read_to(p, kEnd, &n)) give_up("no end of the payload");
            straight.push_back(ms_since(t));
            bytes_straight = n;
        }
        {
            PtyProgram p({lanzor}, env, dir);
            if (!launch(p)) give_up("no launch from the menu");
            size_t n = 0;
            if (!read_to(p, kStart, &n)) give_up("no start of the payload");
            const auto t = Clock::now();
            n = 0;
            if (!read_to(p, kEnd, &n)) give_up("no end of the payload");
            relayed.push_back(ms_since(t));
            bytes_relayed = n;
            int status;
            if (!p.read_until("(Level Selection)", std::chrono::seconds(5)))
                give_up("no menu after the game");
            p.send("q");
            p.wait(std::chrono::seconds(5), &status);
        }
        // With exec the echoing game replaces the shell, so no shell stays between it and the
        // terminal.
        write_doom(std::string("exec ") + self + " --echo-game");
        {
            PtyProgram p({dir + "/doom"}, env, dir);
            size_t n = 0;
            if (!read_to(p, "ECHO-READY", &n)) give_up("the echoing game did not start");
            key_straight.push_back(median(round_trips(p, 200)));
            p.send("q");
        }
        {
            PtyProgram p({lanzor}, env, dir);
            if (!launch(p)) give_up("no launch from the menu");
            size_t n = 0;
            if (!read_to(p, "ECHO-READY", &n)) give_up("the echoing game did not start");
            key_relayed.push_back(median(round_trips(p, 200)));
            // This q ends the echoing game; the one after the menu is back goes to Lanzor.
            p.send("q");
            int status;
            if (!p.read_until("(Level Selection)", std::chrono::seconds(5)))
                give_up("no menu after the game");
            p.send("q");
            p.wait(std::chrono::seconds(5), &status);
        }
        // Lanzor while its game prints nothing: the relay waits in ppoll alone.
        write_doom("printf QUIET-GAME; sleep 3");
        {
            PtyProgram p({lanzor}, env, dir);
            if (!launch(p)) give_up("no launch from the menu");
            size_t n = 0;
            if (!read_to(p, "QUIET-GAME", &n)) give_up("the quiet game did not start");
            long long ns0, runs0, ns1, runs1;
            // Both readings must fall within the game's 3 seconds of sleep; the 2 seconds between
            // them leave about one to spare.
            if (!schedstat(p.pid(), &ns0, &runs0)) give_up("no schedstat");
            ::usleep(2000 * 1000);
            if (!schedstat(p.pid(), &ns1, &runs1)) give_up("no schedstat");
            idle_us.push_back(static_cast<double>(ns1 - ns0) / 1000);
            idle_runs.push_back(static_cast<double>(runs1 - runs0));
            int status;
            if (!p.read_until("(Level Selection)", std::chrono::seconds(5)))
                give_up("no menu after the game");
            p.send("q");
            p.wait(std::chrono::seconds(5), &status);
        }
    }
    std::printf("%d runs; medians (min–max over the runs)\n\n", runs);
    std::printf(
        "| Figure | straight to the pty | through Lanzor's relay | relayed / straight "
        "|\n|---|---|---|---|\n");
    std::printf("| 10 MiB of 80-column lines, ms | %s | %s | %.2f |\n", spread(straight).c_str(),
                spread(relayed).c_str(), median(relayed) / median(straight));
    // 10 MiB over the median time: 50 ms would give 200 MiB/s.
    std::printf("| throughput, MiB/s | %.0f | %.0f | |\n", 10 / median(straight) * 1000,
                10 / median(relayed) * 1000);
    // Counts from the last run only, as each run overwrites them.
    std::printf("| bytes read for it | %zu | %zu | |\n", bytes_straight, bytes_relayed);
    std::printf("| key to game and back, ms (run's median of 200) | %s | %s | %.2f |\n",
                spread(key_straight).c_str(), spread(key_relayed).c_str(),
                median(key_relayed) / median(key_straight));
    std::printf("| Lanzor over 2 s of a game that prints nothing: run time, us; times run | — | %s; %s | |\n",
                spread(idle_us).c_str(), spread(idle_runs).c_str());
    std::fflush(stdout);
    std::error_code ignored;
    // The error code form doesn't throw, so a failed clean-up can't change the exit status once
    // the table is out.
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
