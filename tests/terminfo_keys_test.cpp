// The key sequences learned from terminfo, from entries compiled for the
// test: the modified keys under their extended names and the F keys beyond
// kf12, in xterm's numbering and in the VT220's.
#include "console/terminal/termcaps.h"

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/fixtures.h"
#include "support/scoped_env.h"

extern char** environ;

namespace lanzor::test {
namespace {

// What each of the two entries sends, with the extended names that only
// `tic -x` keeps.
const char* const kEntries = R"(lzxterm|xterm's modified keys,
	kcuu1=\EOA, kf1=\EOP,
	kLFT=\E[1;2D, kUP=\E[1;2A, kLFT5=\E[1;5D, kRIT5=\E[1;5C, kUP5=\E[1;5A, kDN3=\E[1;3B,
	kHOM5=\E[1;5H, kEND5=\E[1;5F, kPRV5=\E[5;5~, kNXT5=\E[6;5~, kDC5=\E[3;5~, kLFT3=\E[1;3D,
	kcbt=\E[Z,
	kf13=\E[1;2P, kf22=\E[21;2~, kf23=\E[23;2~, kf25=\E[1;5P, kf34=\E[21;5~,
	kf37=\E[1;6P, kf49=\E[1;3P, kf55=\E[18;3~, kf59=\E[23;3~,
lzvt|the VT220's F13 and up,
	kf11=\E[23~, kf13=\E[25~, kf20=\E[34~, kf21=\E[23$, kf23=\E[11\^,
	kLFT5=\EOd, kHOM5=\E[7\^, kDC5=\E[3\^, kcbt=\E^I,
)";

using Found = std::map<std::string, int>;  // sequence -> scan code

class Terminfo : public ::testing::Test {
protected:
    Terminfo() : terminfo_("TERMINFO", (dir_.path() / "terminfo").string()) {
        dir_.write("entries.src", kEntries);
        const std::string out = (dir_.path() / "terminfo").string();
        const std::string src = (dir_.path() / "entries.src").string();
        char* argv[] = {const_cast<char*>("tic"),       const_cast<char*>("-x"),
                        const_cast<char*>("-o"),        const_cast<char*>(out.c_str()),
                        const_cast<char*>(src.c_str()), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawnp(&pid, "tic", nullptr, nullptr, argv, environ), 0);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "tic failed";
    }
    static Found keys_of(const char* term) {
        Found found;
        for (const TermCaps::Key& k : read_termcaps(term).keys)
            if (k.extended) found[k.seq] = k.code;
        return found;
    }

    ScratchDir dir_;
    ScopedEnv terminfo_;
};

TEST_F(Terminfo, XtermsModifiedKeysAsDosGaveThem) {
    const Found found = keys_of("lzxterm");
    const Found want = {
        {"\x1bOA", 72},     {"\x1bOP", 59},     {"\x1b[1;2D", 75},   {"\x1b[1;2A", 72},  {"\x1b[1;5D", 115},
        {"\x1b[1;5C", 116}, {"\x1b[1;5H", 119}, {"\x1b[1;5F", 117},  {"\x1b[5;5~", 132}, {"\x1b[6;5~", 118},
        {"\x1b[Z", 15},     {"\x1b[1;2P", 84},  {"\x1b[21;2~", 93},  {"\x1b[1;5P", 94},  {"\x1b[21;5~", 103},
        {"\x1b[1;6P", 94},  {"\x1b[1;3P", 104}, {"\x1b[18;3~", 110},
    };
    // Missing on purpose: Ctrl+Up, Alt+Down, Ctrl+Del, Alt+Left, Shift+F11 and
    // Alt+F11, which DOS had only on the enhanced keyboard.
    EXPECT_EQ(found, want);
}

TEST_F(Terminfo, TheVt220sFunctionKeysAreShiftedOnes) {
    const Found found = keys_of("lzvt");
    const Found want = {
        {"\x1b[25~", 86}, {"\x1b[34~", 93}, {"\x1bOd", 115}, {"\x1b[7^", 119}, {"\x1b\t", 15},
    };
    EXPECT_EQ(found, want);
}

}  // namespace
}  // namespace lanzor::test
