// The platform layer: the command processor, the launcher's own files, and
// the child's signal state.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "console/dos/platform.h"
#include "support/fixtures.h"
#include "support/scoped_env.h"

namespace lanzor::test {
namespace {

// Runs with COMSPEC and PATH set for the case and put back afterwards.
class CommandProcessor : public Fresh {
protected:
    PlainCommandEnv env_;
};

TEST_F(CommandProcessor, RunsTheCommandAndReportsZeroWhateverItDid) {
    ScratchDir dir;
    EXPECT_EQ(dos::system("echo ran > out.txt; exit 3"), 0);
    EXPECT_EQ(dir.read("out.txt"), "ran\n");
    EXPECT_EQ(dos::system("no-such-program-anywhere 2>/dev/null"), 0);
    EXPECT_EQ(keys.releases, 2);
    EXPECT_EQ(keys.reclaims, 2);
}

TEST_F(CommandProcessor, FailsWithErrnoWhenTheProcessorCannotStart) {
    ScratchDir dir;
    const ScopedEnv comspec("COMSPEC", "/nonexistent/command.com");
    errno = 0;
    EXPECT_EQ(dos::system("doom @lanzor.bat"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(keys.reclaims, 1) << "the terminal is taken back after a failed start";

    dir.write("notexec", "#!/bin/sh\n");  // no run bit
    comspec.set((dir.path() / "notexec").c_str());
    EXPECT_EQ(dos::system("true"), -1);
    EXPECT_EQ(errno, EACCES);
}

TEST_F(CommandProcessor, RefusesACommandOverTheDosLimit) {
    ScratchDir dir;
    const std::string longest = "touch " + std::string(117, 'a');  // 123 characters
    EXPECT_EQ(dos::system(longest.c_str()), 0);
    const std::string too_long = "touch " + std::string(118, 'b');
    EXPECT_EQ(dos::system(too_long.c_str()), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_FALSE(dir.exists(std::string(118, 'b')));
}

// Whatever the DOOM directory's name, its own doom runs, and no other: not
// one in the directory that a misread name points to (dash reads "x%func" as
// x, sourcing x/doom; ':' splits a name), nor the search path's next one,
// which "%builtin" would skip to.
TEST_F(CommandProcessor, RunsTheCurrentDirectorysDoomWhateverItsName) {
    const char* const kNames[] = {
        "plain",  "with:colon", "sp ace;$(x)", " blanks  around ", "new\nline", "\xff\xfe broken UTF-8",
        "x%func", "%func",      "y%builtin",
    };
    for (const std::string name : kNames) {
        ScratchDir top;
        const std::string misread = name.substr(0, name.find_first_of(":%"));
        for (const std::string& decoy :
             {std::string("."), std::string("next"), misread.empty() ? "." : misread}) {
            std::filesystem::create_directories(decoy);
            top.write(decoy + "/doom", "echo decoy " + decoy + " >> ran.txt\n", true);
        }
        std::filesystem::create_directory(name);
        top.write(name + "/doom", "#!/bin/sh\necho mine >> ran.txt\n", true);
        const ScopedEnv search("PATH", (top.path() / "next").string() + ":/usr/bin:/bin");
        std::filesystem::current_path(name);
        EXPECT_EQ(dos::system("doom"), 0) << name;
        EXPECT_EQ(top.read(name + "/ran.txt"), "mine\n") << name;
    }
}

// Which doom and sersetup the command processor finds: the DOOM directory's,
// else one the search finds before Debian's /usr/games/doom, else the
// platform's own, which must win over Debian's link on every search path
// that has /usr/games.
TEST_F(CommandProcessor, FindsTheOwnDoomAndSersetupWhereTheUserHasNone) {
    if (::access("/usr/games/doom", F_OK) != 0) GTEST_SKIP() << "needs Debian's chocolate-doom";
    const struct {
        const char* path;
        bool here;
        const char* doom;
        const char* sersetup;
    } kCases[] = {
        {"/usr/bin:/bin", false, "pieces", "pieces"},
        {"/usr/bin:/bin:/usr/games", false, "pieces", "pieces"},
        {"/usr/games/:/usr/bin:/bin", false, "pieces", "pieces"},
        {"/usr/games:MINE:/usr/bin", false, "pieces", "pieces"},
        {"MINE:/usr/bin:/usr/games", false, "mine", "pieces"},
        {"/usr/bin:/bin:MINE", false, "mine", "pieces"},
        {"/usr/games:/usr/bin", true, ".", "."},
    };
    for (const auto& c : kCases) {
        ScratchDir dir;
        const std::string top = dir.path().string();
        for (const char* sub : {"pieces", "mine"}) std::filesystem::create_directory(sub);
        for (const char* file : {"pieces/doom", "pieces/sersetup", "mine/doom"})
            dir.write(file, "#!/bin/sh\n", true);
        if (c.here)
            for (const char* file : {"doom", "sersetup"}) dir.write(file, "#!/bin/sh\n", true);
        dos::set_piece_directory(top + "/pieces");
        std::string path = c.path;
        if (const size_t at = path.find("MINE"); at != std::string::npos) path.replace(at, 4, top + "/mine");
        const ScopedEnv search("PATH", path);

        EXPECT_EQ(dos::system("command -v doom > found.txt; command -v sersetup >> found.txt"), 0);
        const auto in = [&](const std::string& sub, const char* name) {
            return top + (sub == "." ? "" : "/" + sub) + "/" + name + "\n";
        };
        EXPECT_EQ(dir.read("found.txt"), in(c.doom, "doom") + in(c.sersetup, "sersetup"))
            << c.path << (c.here ? ", with the DOOM directory's own" : "");
    }
}

TEST_F(CommandProcessor, RunsABatchFileOfTheCurrentDirectoryWithoutARunBit) {
    ScratchDir dir;
    dir.write("lanzor2.bat", "echo \"$0\" > ran.txt");
    EXPECT_EQ(dos::system("lanzor2.bat"), 0);
    EXPECT_EQ(dir.read("ran.txt"), "./lanzor2.bat\n");
}

TEST_F(CommandProcessor, ChildStartsWithDefaultSignalsAndAnEmptyMask) {
    ScratchDir dir;
    struct sigaction ign {};
    struct sigaction old_int {};
    ign.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR1, &ign, &old_int);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR2);
    ::sigprocmask(SIG_BLOCK, &block, &old_mask);

    EXPECT_EQ(dos::system("exec grep -E '^Sig(Blk|Ign)' /proc/self/status > sig.txt"), 0);

    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGUSR1, &old_int, nullptr);
    EXPECT_EQ(dir.read("sig.txt"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST_F(CommandProcessor, TerminationWhileAChildRunsIsPassedOnThenEndsTheProgram) {
    ScratchDir dir;
    const int fd = dos::open("lanzor.bat", O_CREAT | O_TRUNC | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    dos::close(fd);
    const std::string cmd =
        "kill -TERM " + std::to_string(::getpid()) + "; sleep 2; echo survived > child.txt";
    try {
        dos::system(cmd.c_str());
        FAIL() << "the program should have ended";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.signal, SIGTERM);
    }
    EXPECT_FALSE(dir.exists("child.txt")) << "the child got the signal";
    EXPECT_FALSE(dir.exists("lanzor.bat")) << "own file removed";
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN) << "dispositions put back";
}

// As built and as installed, the pieces are lib/lanzor beside the bin
// directory; this test's binary and the program are both one level down.
TEST(PieceDirectory, IsLibLanzorBesideTheProgramsDirectory) {
    const auto want = std::filesystem::canonical(
        std::filesystem::path(LANZOR_BINARY).parent_path().parent_path() / "lib" / "lanzor");
    EXPECT_EQ(dos::piece_directory(), want.string());
    for (const char* piece : {"doom", "sersetup"})
        EXPECT_EQ(::access((want / piece).c_str(), X_OK), 0) << piece;
}

TEST(OwnFiles, OnlyFilesThisRunCreatedAreRemovedAndLinksAreNotFollowed) {
    ScratchDir dir;
    dir.write("target.txt", "precious");
    std::filesystem::create_symlink("target.txt", dir.path() / "lanzor.bat");
    std::filesystem::create_directory(dir.path() / "lanzor2.bat");

    EXPECT_EQ(dos::open("lanzor.bat", O_CREAT | O_TRUNC | O_RDWR, 0600), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(dos::open("lanzor2.bat", O_CREAT | O_TRUNC | O_RDWR, 0600), -1);
    const int fd = dos::open("mine.bat", O_CREAT | O_TRUNC | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(dos::write(fd, "x", 1), 1);
    dos::close(fd);
    EXPECT_EQ(dos::write(-1, "x", 1), -1);

    dos::remove_own_files();
    EXPECT_FALSE(dir.exists("mine.bat"));
    EXPECT_TRUE(dir.exists("lanzor.bat"));
    EXPECT_TRUE(dir.exists("lanzor2.bat"));
    EXPECT_EQ(dir.read("target.txt"), "precious");
}

// A stale file is removed only when it is empty or the caller takes its
// bytes for its own; anyone else's stays as it was.
TEST(OwnFiles, AStaleFileIsRemovedOnlyWhenEmptyOrTheCallersOwn) {
    const dos::OwnBytes mine = [](std::string_view bytes) { return bytes == "mine"; };
    const dos::OwnBytes anything = [](std::string_view) { return true; };
    const struct {
        const char* name;
        std::string content;
        dos::OwnBytes ours;
        bool removed;
    } kCases[] = {
        {"empty, no judge", "", nullptr, true},
        {"empty, judged", "", mine, true},
        {"the caller's", "mine", mine, true},
        {"someone else's", "my precious notes", mine, false},
        {"anything, no judge", "mine", nullptr, false},
        {"larger than is ever judged", std::string(dos::kMostJudged + 1, 'x'), anything, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        dir.write("lanzor.bat", k.content);
        const int fd = dos::open("lanzor.bat", O_CREAT | O_TRUNC | O_RDWR, 0600, k.ours);
        if (k.removed) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(dos::write(fd, "new", 3), 3);
            dos::close(fd);
            EXPECT_EQ(dir.read("lanzor.bat"), "new");
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, ENOTEMPTY);
            EXPECT_EQ(dir.read("lanzor.bat"), k.content);
        }
        dos::remove_own_files();
        EXPECT_EQ(dir.exists("lanzor.bat"), !k.removed);
    }
}

// Another Lanzor holds the directory's lock while it makes its file, judges
// one it found or removes a stale one: this one neither makes its own nor
// judges what stands there meanwhile, and goes on once the lock is gone.
TEST(OwnFiles, NothingIsMadeOrJudgedWhileAnotherHoldsTheDirectory) {
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "over a stale file" : "a free name");
        ScratchDir dir;
        if (stale) dir.write("lanzor.bat", "another's, not yet locked");
        const int other = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

        const dos::OwnBytes ours = [](std::string_view bytes) {
            return bytes == "another's, not yet locked";
        };
        EXPECT_EQ(dos::open("lanzor.bat", O_CREAT | O_TRUNC | O_RDWR, 0600, ours), -1);
        EXPECT_EQ(errno, EBUSY);
        if (stale) {
            EXPECT_EQ(dir.read("lanzor.bat"), "another's, not yet locked");
        } else {
            EXPECT_FALSE(dir.exists("lanzor.bat"));
        }

        ::close(other);
        const int fd = dos::open("lanzor.bat", O_CREAT | O_TRUNC | O_RDWR, 0600, ours);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(dos::write(fd, "mine", 4), 4);
        dos::close(fd);
        EXPECT_EQ(dir.read("lanzor.bat"), "mine");
        dos::remove_own_files();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  0)
            << "nothing of the launch left";
    }
}

}  // namespace
}  // namespace lanzor::test
