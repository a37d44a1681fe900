// Opening the WAD picker in big DOOM directories, page cache warm. Times
// external() + extcontrol() on the headless console until the picker waits
// for its first key, and the full "*.wad" search to its end (the picker
// itself stops after 150 names).
// - 100,000 files, 200 of them WADs under short names, then the same 200
//   under long names of one prefix, which the picker lists under aliases:
//   for those the whole directory is read before the first is listed;
// - 200,000 long names sharing a short prefix (AAAA<x><y><NNN>long.wad),
//   crafted so that most aliases need 5 or 6 digits and every stem competes
//   with the others for them.
// Target: median opening under 50 ms in each; exits 1 when one misses.
// Then the picker's memory with 10,000 and 100,000 long names, each in a
// process of its own: the peak resident size an opening adds.
// Usage: picker_open_bench [directory to build the files in] [openings]
//        picker_open_bench --memory DIR   (one opening in DIR; prints KiB added)
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/dos/platform.h"
#include "console/headless/headless.h"
#include "console/screen/conio.h"
#include "model/program.h"
#include "screens/wad_picker/picker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 100000;
constexpr int kWads = 200;
constexpr double kTargetMs = 50.0;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void touch(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(name.c_str());
        std::exit(2);
    }
    ::close(fd);
}

fs::path scratch(const fs::path& base) {
    std::string templ = (base / "lanzor-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return templ;
}

// The WADs spread evenly among the other files, as a directory filled over
// the years would have them.
void fill(const fs::path& dir) {
    fs::current_path(dir);
    char name[32];
    for (int k = 0; k < kFiles; ++k) {
        if (k % (kFiles / kWads) == 0) std::snprintf(name, sizeof name, "MAP%05d.WAD", k / (kFiles / kWads));
        else std::snprintf(name, sizeof name, "demo%06d.lmp", k);
        touch(name);
    }
}

// Gives each WAD a long name, all with the same first six characters.
void lengthen() {
    char from[32], to[48];
    for (int k = 0; k < kWads; ++k) {
        std::snprintf(from, sizeof from, "MAP%05d.WAD", k);
        std::snprintf(to, sizeof to, "MAPPACK_level%05d.wad", k);
        if (std::rename(from, to) != 0) {
            std::perror(from);
            std::exit(2);
        }
    }
}

// 200 stems AAAA<x><y>, 1,000 names each: past its own nine 1-digit aliases
// every stem shares AAAAx~NN with 19 others, AAAA~NNN with 199.
int fill_crafted(const fs::path& dir) {
    fs::current_path(dir);
    char name[32];
    int n = 0;
    for (char x = 'a'; x < 'a' + 10; ++x)
        for (char y = 'a'; y < 'a' + 20; ++y)
            for (int k = 0; k < 1000; ++k, ++n) {
                std::snprintf(name, sizeof name, "AAAA%c%c%03dlong.wad", x, y, k);
                touch(name);
            }
    return n;
}

int listed() {
    int n = 0;
    for (int k = 1; k <= 150; ++k) n += lanzor::program.wads[k][0] != '\0';
    return n;
}

bool open_picker_once() {
    lanzor::window(1, 1, 80, 25);  // as the main menu leaves it
    try {
        lanzor::external();
        lanzor::extcontrol();
    } catch (const lanzor::ScriptDry&) {
        return true;
    }
    return false;
}

// Times the openings and the full search in the current directory.
bool measure(const char* what, int openings) {
    std::vector<double> opening_ms;
    int listed_names = 0;
    // The first opening only brings the directory into the page cache.
    for (int run = 0; run <= openings; ++run) {
        const auto start = Clock::now();
        open_picker_once();
        const double took = ms_since(start);
        if (run > 0) opening_ms.push_back(took);
        listed_names = listed();
    }

    std::vector<double> search_ms;
    int matches = 0;
    for (int run = 0; run < openings; ++run) {
        lanzor::dos::ffblk blk{};
        const auto start = Clock::now();
        int n = 0;
        for (int done = lanzor::dos::findfirst("*.wad", &blk, lanzor::dos::FA_NORMAL); done == 0;
             done = lanzor::dos::findnext(&blk))
            ++n;
        search_ms.push_back(ms_since(start));
        matches = n;
    }

    // The floor for anything that reads the whole directory.
    std::vector<double> readdir_ms;
    for (int run = 0; run < openings; ++run) {
        const auto start = Clock::now();
        DIR* dir = ::opendir(".");
        while (dir && ::readdir(dir)) {}
        if (dir) ::closedir(dir);
        readdir_ms.push_back(ms_since(start));
    }

    const double med = median(opening_ms);
    std::printf("%s (e.g. %s):\n", what, lanzor::program.wads[1]);
    std::printf(
        "  picker opening (external + extcontrol to the first key): %d runs, "
        "median %.2f ms, min %.2f ms, max %.2f ms; %d names listed\n",
        openings, med, *std::min_element(opening_ms.begin(), opening_ms.end()),
        *std::max_element(opening_ms.begin(), opening_ms.end()), listed_names);
    std::printf("  full *.wad search to the end: median %.2f ms, %d matches\n", median(search_ms), matches);
    std::printf("  bare readdir of the whole directory: median %.2f ms\n", median(readdir_ms));
    std::printf("  target: median opening under %.0f ms: %s\n", kTargetMs,
                med < kTargetMs ? "met" : "MISSED");
    return med < kTargetMs;
}

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// One opening in dir in this fresh process: its peak resident size less
// the size before it. The peak is reset first (clear_refs 5), so only the
// opening counts.
int memory_child(const char* dir) {
    fs::current_path(dir);
    lanzor::Headless keys;
    lanzor::attach(keys);
    lanzor::clrscr();  // the console's own first use is not the picker's
    lanzor::cprintf("%s", "warm");
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS:");
    open_picker_once();
    const long peak = status_kib("VmHWM:");
    lanzor::detach();
    std::printf("%ld %ld %d\n", peak - before, peak, listed());
    return 0;
}

// Runs memory_child in a new process of this program.
bool memory_of(const char* self, const fs::path& dir, long& added, long& peak, int& shown) {
    int out[2];
    if (::pipe(out) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::execl(self, self, "--memory", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    char buf[128] = {};
    const ssize_t n = ::read(out[0], buf, sizeof buf - 1);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return n > 0 && std::sscanf(buf, "%ld %ld %d", &added, &peak, &shown) == 3;
}

void long_names(int count, bool one_prefix) {
    char name[64];
    for (int k = 0; k < count; ++k) {
        if (one_prefix) std::snprintf(name, sizeof name, "MAPPACK_level%06d.wad", k);
        else  // a stem of its own for nearly every name
            std::snprintf(name, sizeof name, "%08x-level-pack.wad", static_cast<unsigned>(k) * 2654435761u);
        touch(name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return memory_child(argv[2]);
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const int openings = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    const fs::path old = fs::current_path();
    const fs::path dir = scratch(base);
    auto made = Clock::now();
    fill(dir);
    std::printf("directory: %s, %d files, %d WADs, made in %.0f ms\n", dir.c_str(), kFiles, kWads,
                ms_since(made));

    lanzor::Headless keys;  // no keys: each opening ends at its first wait for one
    lanzor::attach(keys);
    bool met = measure("short WAD names", openings);
    lengthen();
    met = measure("long WAD names", openings) && met;

    const fs::path crafted = scratch(base);
    made = Clock::now();
    const int n = fill_crafted(crafted);
    std::printf("directory: %s, %d long WAD names of 200 stems AAAA<x><y>, made in %.0f ms\n",
                crafted.c_str(), n, ms_since(made));
    met = measure("crafted long names", openings) && met;
    lanzor::detach();

    std::error_code ec;
    fs::current_path(old);
    fs::remove_all(dir, ec);
    fs::remove_all(crafted, ec);

    std::printf("picker memory, peak resident size added by an opening (its own process):\n");
    for (bool one_prefix : {true, false}) {
        for (int count : {10000, 100000}) {
            const fs::path mem = scratch(base);
            fs::current_path(mem);
            long_names(count, one_prefix);
            fs::current_path(old);
            long added = 0, peak = 0;
            int shown = 0;
            if (memory_of("/proc/self/exe", mem, added, peak, shown))
                std::printf("  %6d long names, %s: +%.2f MiB (peak %.2f MiB), %d listed\n", count,
                            one_prefix ? "one prefix (MAPPACK_level000123.wad)"
                                       : "a stem each (9e3779b1-level-pack.wad)",
                            added / 1024.0, peak / 1024.0, shown);
            else std::printf("  %6d long names: not measured\n", count);
            fs::remove_all(mem, ec);
        }
    }
    return met ? 0 : 1;
}
