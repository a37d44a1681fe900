// The "*.wad" directory search on a file system that tells letter case apart.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/platform.h"
#include "support/screen_text.h"

namespace lanzor::test {
namespace {

namespace fs = std::filesystem;

// Every name the search returns, in its order.
std::vector<std::string> search(const char* pattern = "*.wad") {
    std::vector<std::string> found;
    ffblk blk{};
    for (int done = findfirst(pattern, &blk, FA_NORMAL); done == 0; done = findnext(&blk)) {
        found.push_back(blk.ff_name);
        if (found.size() > 1000) break;
    }
    EXPECT_EQ(blk.ff_dir, nullptr) << "the search closes itself when it runs out";
    EXPECT_EQ(findnext(&blk), -1);
    return found;
}

using DirSearch = Fresh;

TEST_F(DirSearch, ListsExactlyTheWadNamesTheGameCanBeGiven) {
    enum Kind { file, directory, link_to_file, link_to_dir, dangling, fifo };
    struct Case { std::string name; Kind kind; bool listed; };
    const Case cases[] = {
        {"DOOM2.WAD", file, true},
        {"lower.wad", file, true},             // kept in its own case
        {"Mixed.WaD", file, true},
        {"ABCDEFGH.WAD", file, true},          // 12 characters: the 8.3 limit
        {"A.B.WAD", file, true},
        {"LINKED.WAD", link_to_file, true},    // a short name for a long one
        {"ABCDEFGHI.WAD", file, false},        // 13 characters
        {"longer-name-than-dos.wad", file, false},
        {"X.WAD", directory, false},
        {"DIRLINK.WAD", link_to_dir, false},
        {"BROKEN.WAD", dangling, false},
        {"PIPE.WAD", fifo, false},
        {".HIDDEN.WAD", file, false},
        {".wad", file, false},
        {"-WARP.WAD", file, false},            // would end the game's -file list
        {"@X.WAD", file, false},               // read as another response file
        {"@.WAD", file, false},
        {"A@B.WAD", file, true},               // only a leading @ means that
        {"TWO W.WAD", file, false},            // one name, two parameters
        {"Q\"T.WAD", file, false},
        {"Q'T.WAD", file, false},
        {"TAB\t.WAD", file, false},
        {"DEL\x7f.WAD", file, false},
        {"\xc3\x89T\xc3\x89.WAD", file, false},  // ÉTÉ.WAD
        {"README.TXT", file, false},
        {"DOOM.WADS", file, false},
        {"WAD", file, false},
        {"XWAD", file, false},
    };
    ScratchDir dir;
    dir.write("long-target-name.wad", "PWAD");
    fs::create_directory("subdir");
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        switch (c.kind) {
            case file: dir.write(c.name, "PWAD"); break;
            case directory: fs::create_directory(c.name); break;
            case link_to_file: fs::create_symlink("long-target-name.wad", c.name); break;
            case link_to_dir: fs::create_symlink("subdir", c.name); break;
            case dangling: fs::create_symlink("nowhere.wad", c.name); break;
            case fifo: ASSERT_EQ(::mkfifo(c.name.c_str(), 0600), 0); break;
        }
        if (c.listed) expected.push_back(c.name);
    }
    std::vector<std::string> found = search();
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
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

    ffblk never{};
    EXPECT_EQ(findnext(&never), -1) << "findnext without a search";
}

}  // namespace
}  // namespace lanzor::test
