// The "*.wad" directory search on a file system that tells letter case apart.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/dos/platform.h"
#include "support/fixtures.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace lanzor::test {
namespace {

namespace fs = std::filesystem;

struct Found {
    std::string name, longname;  // ff_name, ff_longname
    bool operator==(const Found&) const = default;
    bool operator<(const Found& o) const { return longname < o.longname; }
};

// Every record the search returns, in its order.
std::vector<Found> search_records(const char* pattern = "*.wad") {
    std::vector<Found> found;
    dos::ffblk blk{};
    for (int done = dos::findfirst(pattern, &blk, dos::FA_NORMAL); done == 0; done = dos::findnext(&blk)) {
        found.push_back({blk.ff_name, blk.ff_longname});
        if (found.size() > 1000) break;
    }
    EXPECT_EQ(blk.ff_search, nullptr) << "the search closes itself when it runs out";
    EXPECT_EQ(dos::findnext(&blk), -1);
    return found;
}

// The names listed, in the search's order.
std::vector<std::string> search(const char* pattern = "*.wad") {
    std::vector<std::string> names;
    for (const Found& f : search_records(pattern)) names.push_back(f.name);
    return names;
}

// Name on disk -> name listed; each listed name unique, without regard to case.
std::map<std::string, std::string> listing() {
    std::map<std::string, std::string> shown;
    std::set<std::string> unique;
    for (const Found& f : search_records()) {
        shown[f.longname] = f.name;
        std::string lower = f.name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(unique.insert(lower).second) << f.name << " is listed twice";
        EXPECT_LE(f.name.size(), 12u) << f.name;
    }
    return shown;
}

using DirSearch = Fresh;

TEST_F(DirSearch, ListsExactlyTheWadNamesTheGameCanBeGiven) {
    enum Kind { file, directory, link_to_file, link_to_dir, dangling, fifo };
    // shown: the name the search gives, an alias for a long one; "" when left out.
    struct Case {
        std::string name;
        Kind kind;
        std::string shown;
    };
    const std::string longest = std::string(251, 'L') + ".wad";  // 255 bytes, the most there is
    const Case cases[] = {
        {"DOOM2.WAD", file, "DOOM2.WAD"},
        {"lower.wad", file, "lower.wad"},  // kept in its own case
        {"Mixed.WaD", file, "Mixed.WaD"},
        {"ABCDEFGH.WAD", file, "ABCDEFGH.WAD"},  // 12 characters: the 8.3 limit
        {"A.B.WAD", file, "A.B.WAD"},
        {"LINKED.WAD", link_to_file, "LINKED.WAD"},
        {"ABCDEFGHI.WAD", file, "ABCDEF~1.WAD"},  // 13 characters
        {"longer-name-than-dos.wad", file, "longer~1.wad"},
        {"Eviternity.wad", file, "Eviter~1.wad"},
        {"v1.2.3.4.5.6.wad", file, "v12345~1.wad"},  // no dots in the alias's name part
        {longest, file, "LLLLLL~1.wad"},
        {"X.WAD", directory, ""},
        {"DIRLINK.WAD", link_to_dir, ""},
        {"BROKEN.WAD", dangling, ""},
        {"PIPE.WAD", fifo, ""},
        {"long-name-of-a-pipe.wad", fifo, ""},
        {".HIDDEN.WAD", file, ""},
        {".wad", file, ""},
        {".hidden-and-long.wad", file, ""},
        {"-WARP.WAD", file, ""},  // would end the game's -file list
        {"-warp-and-long.wad", file, ""},
        {"@X.WAD", file, ""},  // read as another response file
        {"@.WAD", file, ""},
        {"@response-and-long.wad", file, ""},
        {"A@B.WAD", file, "A@B.WAD"},  // only a leading @ means that
        {"TWO W.WAD", file, ""},       // one name, two parameters
        {"My Long Level.wad", file, ""},
        {"Q\"T.WAD", file, ""},
        {"Q'T.WAD", file, ""},
        {"quoted'and'long.wad", file, ""},
        {"TAB\t.WAD", file, ""},
        {"DEL\x7f.WAD", file, ""},
        {"\xc3\x89T\xc3\x89.WAD", file, ""},  // ÉTÉ.WAD
        {"caf\xc3\xa9-and-long.wad", file, ""},
        {"README.TXT", file, ""},
        {"DOOM.WADS", file, ""},
        {"WAD", file, ""},
        {"XWAD", file, ""},
    };
    ScratchDir dir;
    dir.write("long-target-name.txt", "PWAD");
    fs::create_directory("subdir");
    std::vector<Found> expected;
    for (const Case& c : cases) {
        switch (c.kind) {
            case file: dir.write(c.name, "PWAD"); break;
            case directory: fs::create_directory(c.name); break;
            case link_to_file: fs::create_symlink("long-target-name.txt", c.name); break;
            case link_to_dir: fs::create_symlink("subdir", c.name); break;
            case dangling: fs::create_symlink("nowhere.wad", c.name); break;
            case fifo: ASSERT_EQ(::mkfifo(c.name.c_str(), 0600), 0); break;
        }
        if (!c.shown.empty()) expected.push_back({c.shown, c.name});
    }
    std::vector<Found> found = search_records();
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// A directory's names and the alias each long one must get.
struct Aliases {
    const char* what;
    std::vector<std::string> shorts;                         // listed as they are
    std::vector<std::pair<std::string, std::string>> longs;  // name, alias
};

// clang-format off
const Aliases kAliasCases[] = {
    {"numbered in the sorted order of the long names", {},
     {{"SIGIL_v1_21.wad", "SIGIL_~2.wad"}, {"SIGIL_v1_23.wad", "SIGIL_~4.wad"},
      {"SIGIL_v1_22.wad", "SIGIL_~3.wad"}, {"SIGIL_.wad.wad", "SIGIL_~1.wad"}}},
    {"an alias a real name already has is skipped, in any case",
     {"SIGIL_~1.WAD", "sigil_~2.wad"},
     {{"SIGIL_v1_21.wad", "SIGIL_~3.wad"}, {"SIGIL_v1_22.wad", "SIGIL_~4.wad"}}},
    {"upper and lower case share the numbers", {},
     {{"DOOM_LEVEL_PACK.WAD", "DOOM_L~1.WAD"}, {"Doom_Level_Pack.wad", "Doom_L~2.wad"}}},
    {"ten or more: fewer characters before the ~", {},
     {{"MAPPACK_part01.wad", "MAPPAC~1.wad"}, {"MAPPACK_part02.wad", "MAPPAC~2.wad"},
      {"MAPPACK_part03.wad", "MAPPAC~3.wad"}, {"MAPPACK_part04.wad", "MAPPAC~4.wad"},
      {"MAPPACK_part05.wad", "MAPPAC~5.wad"}, {"MAPPACK_part06.wad", "MAPPAC~6.wad"},
      {"MAPPACK_part07.wad", "MAPPAC~7.wad"}, {"MAPPACK_part08.wad", "MAPPAC~8.wad"},
      {"MAPPACK_part09.wad", "MAPPAC~9.wad"}, {"MAPPACK_part10.wad", "MAPPA~10.wad"},
      {"MAPPACK_part11.wad", "MAPPA~11.wad"}, {"MAPPACK_part12.wad", "MAPPA~12.wad"}}},
    {"a shortened alias a real name has is skipped too", {"MAPPA~10.wad"},
     {{"MAPPACK_part01.wad", "MAPPAC~1.wad"}, {"MAPPACK_part02.wad", "MAPPAC~2.wad"},
      {"MAPPACK_part03.wad", "MAPPAC~3.wad"}, {"MAPPACK_part04.wad", "MAPPAC~4.wad"},
      {"MAPPACK_part05.wad", "MAPPAC~5.wad"}, {"MAPPACK_part06.wad", "MAPPAC~6.wad"},
      {"MAPPACK_part07.wad", "MAPPAC~7.wad"}, {"MAPPACK_part08.wad", "MAPPAC~8.wad"},
      {"MAPPACK_part09.wad", "MAPPAC~9.wad"}, {"MAPPACK_part10.wad", "MAPPA~11.wad"}}},
    {"a short stem", {}, {{"ab.........wad", "ab~2.wad"}, {"ab..........wad", "ab~1.wad"}}},
};
// clang-format on

TEST_F(DirSearch, GivesLongNamesUniqueDosAliases) {
    for (const Aliases& c : kAliasCases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::map<std::string, std::string> want;
        for (const auto& name : c.shorts) {
            dir.write(name, "PWAD");
            want[name] = name;
        }
        for (const auto& [name, alias] : c.longs) {
            dir.write(name, "PWAD");
            want[name] = alias;
        }
        EXPECT_EQ(listing(), want);
    }
}

// tmpfs lists a directory's entries by when they were made, so the same
// names made in two orders are listed in two orders.
TEST_F(DirSearch, GivesTheSameAliasesWhateverOrderTheDirectoryListsThemIn) {
    const fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm)) GTEST_SKIP() << "no tmpfs at /dev/shm";
    std::vector<std::string> names = {"SIGIL_~2.wad", "Eviternity.wad", "Eviternity2.wad"};
    for (int k = 1; k <= 14; ++k) names.push_back("SIGIL_v1_" + std::to_string(10 + k) + ".wad");
    for (int k = 1; k <= 12; ++k) names.push_back("evitern" + std::to_string(k) + "-music.WAD");

    std::vector<std::vector<std::string>> orders;
    std::vector<std::map<std::string, std::string>> listings;
    for (bool reversed : {false, true}) {
        std::string templ = (shm / "lanzor-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        const fs::path old = fs::current_path();
        fs::current_path(templ);
        std::vector<std::string> made = names;
        if (reversed) std::reverse(made.begin(), made.end());
        for (const auto& name : made) std::ofstream(name) << "PWAD";
        std::vector<std::string> order;
        for (const Found& f : search_records()) order.push_back(f.longname);
        orders.push_back(order);
        listings.push_back(listing());
        fs::current_path(old);
        fs::remove_all(templ);
    }
    ASSERT_NE(orders[0], orders[1]) << "the directory listed both in one order";
    EXPECT_EQ(listings[0], listings[1]);
    EXPECT_EQ(listings[0].size(), names.size());
    EXPECT_EQ(listings[0]["SIGIL_v1_11.wad"], "SIGIL_~1.wad");
    EXPECT_EQ(listings[0]["SIGIL_v1_12.wad"], "SIGIL_~3.wad");  // ~2 is a real name's
}

// The alias rule in its plainest words, slow but plain: long names in sorted
// order, each under the lowest number whose alias no real name (in any case)
// and no earlier alias has; "" when none is left.
std::map<std::string, std::string> plain_aliases(const std::vector<std::string>& names) {
    const auto fold = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::set<std::string> taken;
    std::vector<std::string> longs;
    for (const auto& name : names) {
        if (name.size() > 12) longs.push_back(name);
        else taken.insert(fold(name));
    }
    std::sort(longs.begin(), longs.end());
    std::map<std::string, std::string> alias;
    for (const auto& name : longs) {
        const std::string ext = name.substr(name.size() - 4);
        std::string stem;
        for (char c : name.substr(0, name.size() - 4))
            if (c != '.' && stem.size() < 6) stem += c;
        alias[name] = "";
        for (unsigned n = 1; n < 10000000; ++n) {
            const std::string number = "~" + std::to_string(n);
            const std::string a = stem.substr(0, 8 - number.size()) + number + ext;
            if (taken.insert(fold(a)).second) {
                alias[name] = a;
                break;
            }
        }
    }
    return alias;
}

// Random directories built to make aliases collide: stems that share their
// first characters in every letter case, groups that run past ~9 and ~99,
// real names that look like aliases, and names that are not listed and so
// must take no number. The search must list what the plain rule gives, in
// the directory's order, to its end.
TEST_F(DirSearch, AliasesFollowThePlainRuleInCrowdedDirectories) {
    const std::vector<std::string> roots = {"MAPPACK", "mappack", "MapPa", "MAPPB", "AB",   "ab",    "A.B.C",
                                            "SIGIL_v", "x",       "AAAAA", "AAAAB", "AAAA", "AAAA.A"};
    const std::string tail_chars = "abcXYZ019_-.";
    const std::string exts[] = {".wad", ".WAD", ".Wad"};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
        const auto recase = [&](std::string s) {
            for (char& c : s)
                if (pick(3) == 0) c = static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c));
            return s;
        };
        // Mostly small; every tenth large enough for 3-digit aliases, a few past 150 names.
        const size_t longs = seed % 10 == 0 ? 1200 : seed % 3 == 0 || seed % 10 == 5 ? 300 : 1 + pick(60);
        std::set<std::string> listable;
        while (listable.size() < longs) {
            std::string name = roots[pick(roots.size())];
            const size_t tail = pick(3) == 0 ? 13 - std::min<size_t>(12, name.size() + 4) : 1 + pick(10);
            for (size_t k = 0; k < tail; ++k) name += tail_chars[pick(tail_chars.size())];
            name += exts[pick(3)];
            if (name.size() > 12) listable.insert(name);
        }
        // Stems of their own by the thousand, among them stems of ten that
        // overflow into 2-digit aliases shared with their neighbours.
        const std::string stem_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
        if (seed % 10 == 5) {
            for (size_t k = 0; k < 2500; ++k) {
                std::string name;
                for (int c = 0; c < 9; ++c) name += stem_chars[pick(stem_chars.size())];
                listable.insert(name + exts[pick(3)]);
            }
            for (const char* prefix : {"HVYa", "HVYb", "HVYc", "HVYd"})
                for (char second = 'a'; second < 'e'; ++second)
                    for (char last = 'A'; last < 'G'; ++last)
                        for (int k = 0; k < 10; ++k)
                            listable.insert(recase(std::string(prefix) + second + last) + "_" +
                                            std::to_string(k) + stem_chars[pick(stem_chars.size())] +
                                            exts[pick(3)]);
        }
        const unsigned numbers[] = {1, 2, 3, 5, 9, 10, 11, 12, 99, 100, 101, 999, 1000, 1001};
        for (size_t k = 0, shorts = pick(40); k < shorts; ++k) {
            std::string prefix;
            for (char c : roots[pick(roots.size())])
                if (c != '.') prefix += c;
            const unsigned n = pick(2) ? numbers[pick(std::size(numbers))] : 1 + pick(120);
            const std::string number = "~" + std::to_string(n);
            const std::string name =
                recase(prefix.substr(0, std::min(prefix.size(), 8 - number.size()) - pick(2))) + number +
                exts[pick(3)];
            if (name.size() > 12) continue;
            listable.insert(name);
            if (pick(4) == 0) listable.insert(recase(name));  // one alias taken twice
        }
        ScratchDir dir;
        for (const auto& name : listable) dir.write(name, "PWAD");
        // Not listed, so they must take no number.
        dir.write("-MAPPACK_warp.wad", "PWAD");
        fs::create_directory("MAPPACK_dir.wad");
        ASSERT_EQ(::mkfifo("AAAAA_pipe.wad", 0600), 0);
        dir.write("MAPPACK_text.txt", "");

        const auto alias = plain_aliases({listable.begin(), listable.end()});
        std::vector<Found> expected;
        for (const auto& e : fs::directory_iterator(".")) {
            const std::string name = e.path().filename().string();
            if (!listable.count(name)) continue;
            const std::string shown = name.size() > 12 ? alias.at(name) : name;
            if (!shown.empty()) expected.push_back({shown, name});
        }
        std::vector<Found> found;
        dos::ffblk blk{};
        for (int done = dos::findfirst("*.wad", &blk, dos::FA_NORMAL); done == 0 && found.size() < 5000;
             done = dos::findnext(&blk))
            found.push_back({blk.ff_name, blk.ff_longname});
        dos::findclose(&blk);
        ASSERT_EQ(found, expected);
    }
}

// Heap in use, from the allocator the build has.
size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// The search holds what it lists and the batch it reads ahead, not the
// directory: the picker's memory must not grow with the number of WADs.
TEST_F(DirSearch, HoldsNoCopyOfTheNamesItHasNotListed) {
    // Heap held by an open search after findfirst and after 150 names.
    const auto held = [](int names) {
        ScratchDir dir;
        char name[64];
        for (int k = 0; k < names; ++k) {
            std::snprintf(name, sizeof name, "MAPPACK_level%06d.wad", k);
            dir.write(name, "");
        }
        const size_t before = heap_in_use();
        dos::ffblk blk{};
        EXPECT_EQ(dos::findfirst("*.wad", &blk, dos::FA_NORMAL), 0);
        const size_t at_first = heap_in_use() - before;
        int listed = 1;
        while (listed < 150 && dos::findnext(&blk) == 0) ++listed;
        EXPECT_EQ(listed, 150);
        const size_t at_150 = heap_in_use() - before;
        dos::findclose(&blk);
        return std::max(at_first, at_150);
    };
    const size_t few = held(200);
    const size_t many = held(20000);
    EXPECT_LT(many, few + 16 * 1024) << "200 names: " << few << " bytes; 20,000: " << many;
}

TEST_F(DirSearch, KeepsTheDirectorysOrder) {
    ScratchDir dir;
    std::vector<std::string> in_order;
    for (int k = 0; k < 40; ++k) {
        const std::string name = "M" + std::to_string(k * 7919 % 1000) + ".WAD";
        dir.write(name, "PWAD");
        dir.write("F" + std::to_string(k) + ".DAT", "");
    }
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".WAD")) in_order.push_back(name);
    }
    EXPECT_EQ(search(), in_order);
}

TEST_F(DirSearch, EndsLikeRunningOutOnEveryFailure) {
    ScratchDir dir;
    EXPECT_TRUE(search().empty()) << "no WAD at all";
    dir.write("DOOM.WAD", "IWAD");
    EXPECT_TRUE(search("*").empty()) << "not a *.EXT pattern";
    EXPECT_TRUE(search("DOOM.WAD").empty()) << "not a *.EXT pattern";

    // The current directory removed under the program.
    fs::create_directory("gone");
    fs::current_path("gone");
    fs::remove(dir.path() / "gone");
    EXPECT_TRUE(search().empty());
    fs::current_path(dir.path());

    dos::ffblk never{};
    EXPECT_EQ(dos::findnext(&never), -1) << "findnext without a search";
}

}  // namespace
}  // namespace lanzor::test
