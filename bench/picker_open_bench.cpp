// Opening the WAD picker in a big DOOM directory: 100,000 files, 200 of them
// WADs, page cache warm. Times external() + extcontrol() on the headless
// console until the picker waits for its first key, and the full "*.wad"
// search to its end (the picker itself stops after 150 names). Then the same
// with the 200 WADs under long names of one prefix, which the picker lists
// under aliases: for those the whole directory is read before the first is
// listed. Target: median opening under 50 ms in both; exits 1 when it misses.
// Usage: picker_open_bench [directory to build the files in] [openings]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/conio.h"
#include "console/headless.h"
#include "console/platform.h"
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

// The WADs spread evenly among the other files, as a directory filled over
// the years would have them.
void fill(const fs::path& dir) {
    fs::current_path(dir);
    char name[32];
    for (int k = 0; k < kFiles; ++k) {
        if (k % (kFiles / kWads) == 0)
            std::snprintf(name, sizeof name, "MAP%05d.WAD", k / (kFiles / kWads));
        else
            std::snprintf(name, sizeof name, "demo%06d.lmp", k);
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

int listed() {
    int n = 0;
    for (int k = 1; k <= 150; ++k) n += lanzor::picker.wads[k][0] != '\0';
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const int openings = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    std::string templ = (base / "lanzor-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = templ;
    const fs::path old = fs::current_path();
    const auto made = Clock::now();
    fill(dir);
    std::printf("directory: %s, %d files, %d WADs, made in %.0f ms\n", dir.c_str(), kFiles, kWads,
                ms_since(made));

    lanzor::Headless keys;  // no keys: each opening ends at its first wait for one
    lanzor::attach(keys);
    bool met = true;
    for (const char* names : {"short", "long"}) {
        if (names[0] == 'l') lengthen();
        std::vector<double> opening_ms;
        int listed_names = 0;
        // The first opening only brings the directory into the page cache.
        for (int run = 0; run <= openings; ++run) {
            lanzor::window(1, 1, 80, 25);  // as the main menu leaves it
            const auto start = Clock::now();
            try {
                lanzor::external();
                lanzor::extcontrol();
            } catch (const lanzor::ScriptDry&) {
            }
            const double took = ms_since(start);
            if (run > 0) opening_ms.push_back(took);
            listed_names = listed();
        }

        std::vector<double> search_ms;
        int matches = 0;
        for (int run = 0; run < openings; ++run) {
            lanzor::ffblk blk{};
            const auto start = Clock::now();
            int n = 0;
            for (int done = lanzor::findfirst("*.wad", &blk, lanzor::FA_NORMAL); done == 0;
                 done = lanzor::findnext(&blk))
                ++n;
            search_ms.push_back(ms_since(start));
            matches = n;
        }

        const double med = median(opening_ms);
        met = met && med < kTargetMs;
        std::printf("%s WAD names (e.g. %s):\n", names, lanzor::picker.wads[1]);
        std::printf("  picker opening (external + extcontrol to the first key): %d runs, "
                    "median %.2f ms, min %.2f ms, max %.2f ms; %d names listed\n",
                    openings, med, *std::min_element(opening_ms.begin(), opening_ms.end()),
                    *std::max_element(opening_ms.begin(), opening_ms.end()), listed_names);
        std::printf("  full *.wad search to the end: median %.2f ms, %d matches\n",
                    median(search_ms), matches);
        std::printf("  target: median opening under %.0f ms: %s\n", kTargetMs,
                    med < kTargetMs ? "met" : "MISSED");
    }
    lanzor::detach();

    fs::current_path(old);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return met ? 0 : 1;
}
