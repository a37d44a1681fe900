// The real program on a terminal of its own that stops reading: nothing the
// program writes gets through any more, and a signal must still end it at
// once, its files removed and the terminal's modes given back. And the
// title's wait, which only a real clock shows, and the cursor shapes sent
// by TERM.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/fixtures.h"
#include "support/pty.h"

namespace lanzor::test {
namespace {

using std::chrono::milliseconds;

// The system call the process is blocked in, from /proc, or -1.
long blocked_in(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    return (in >> call) ? call : -1;
}

std::vector<std::string> plain_env(const ScratchDir& dir) {
    return {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir.path().string()};
}

void expect_modes_given_back(int master) {
    termios t{};
    ASSERT_EQ(::tcgetattr(master, &t), 0);
    EXPECT_TRUE(t.c_lflag & ECHO) << "echo left off";
    EXPECT_TRUE(t.c_lflag & ICANON) << "line mode left off";
}

void expect_ended_by(PtyProgram& p, int sig) {
    int status = 0;
    ASSERT_TRUE(p.wait(milliseconds(3000), &status)) << "still running 3 s after the signal";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
}

void to_menu(PtyProgram& p) {
    ASSERT_TRUE(p.read_until("Press Any Key", milliseconds(5000)));
    p.send("x");
    ASSERT_TRUE(p.read_until("Level Selection", milliseconds(5000)));
}

// The key comes at the start of the logo's 600 ms step: the menu must not
// wait for the step's end.
TEST(TitleOnATerminal, AKeyBringsTheMenuAtOnce) {
    ScratchDir dir;
    PtyProgram p({LANZOR_BINARY}, plain_env(dir), dir.path().string());
    ASSERT_TRUE(p.read_until("Press Any Key", milliseconds(5000)));
    const auto sent = std::chrono::steady_clock::now();
    p.send("x");
    ASSERT_TRUE(p.read_until("Level Selection", milliseconds(5000)));
    const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - sent);
    EXPECT_LT(took.count(), 300) << "the menu came " << took.count() << " ms after the key";
}

// The cursor shapes sent on the menu: the blinking block, but the underline
// under st, whose cursor never blinks, so that the mark under it shows.
TEST(CursorOnATerminal, StsCursorOnTheMenuIsTheUnderline) {
    struct Case {
        const char* term;
        bool block;
    };
    const Case cases[] = {{"xterm-256color", true}, {"st-256color", false}};
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<std::string> env = plain_env(dir);
        env[0] = std::string("TERM=") + c.term;
        PtyProgram p({LANZOR_BINARY}, env, dir.path().string());
        ASSERT_TRUE(p.read_until("Press Any Key", milliseconds(5000))) << c.term;
        const size_t title_end = p.output.size();
        p.send("x");
        ASSERT_TRUE(p.read_until("Deathmatch v2.0", milliseconds(5000))) << c.term;
        const std::string menu = p.output.substr(title_end);
        EXPECT_EQ(menu.find("\x1b[1 q") != std::string::npos, c.block) << c.term;
        EXPECT_EQ(menu.find("\x1b[3 q") != std::string::npos, !c.block) << c.term;
    }
}

// The program asks how REP moves the cursor after a box glyph, and repeats
// UTF-8 glyphs only where the answers show it repeated one: tmux repeats
// nothing after a UTF-8 glyph, though it may answer to xterm's name.
TEST(RepeatProbe, Utf8GlyphsRepeatOnlyWhereTheTerminalShowedIt) {
    struct Case {
        const char* name;
        const char* answers;
        bool repeats;
    };
    const Case cases[] = {
        {"the repeat moved the cursor on (xterm)", "\x1b[2;2R\x1b[2;3R", true},
        {"it did not (tmux)", "\x1b[2;2R\x1b[2;2R", false},
        {"one answer alone", "\x1b[2;2R", false},
        {"no answer", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PtyProgram p({LANZOR_BINARY}, plain_env(dir), dir.path().string());
        ASSERT_TRUE(p.read_until("Press Any Key", milliseconds(5000)));
        ASSERT_NE(p.output.find("\x1b[6n\x1b[b\x1b[6n"), std::string::npos) << "no probe";
        EXPECT_FALSE(repeats_utf8(p.output)) << "a UTF-8 repeat before any answer";
        p.send(c.answers);
        const size_t before = p.output.size();
        p.send("x");
        ASSERT_TRUE(p.read_until("Deathmatch v2.0", milliseconds(5000)));
        EXPECT_EQ(repeats_utf8(p.output.substr(before)), c.repeats);
    }
}

// The menu, then repaints (one per resize) until the program is stuck
// writing to the terminal nobody reads.
TEST(StalledTerminal, ASignalStillEndsTheProgramOnTheMenu) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(sig));
        ScratchDir dir;
        PtyProgram p({LANZOR_BINARY}, plain_env(dir), dir.path().string());
        to_menu(p);
        bool stuck = false;
        for (int i = 0; i < 400 && !stuck; ++i) {
            p.resize(81 + i % 2, 25);
            std::this_thread::sleep_for(milliseconds(5));
            stuck = blocked_in(p.pid()) == SYS_write;
        }
        ASSERT_TRUE(stuck) << "the program never had to wait for the terminal";
        ::kill(p.pid(), sig);
        expect_ended_by(p, sig);
        expect_modes_given_back(p.master());
    }
}

// A game that has filled the terminal: the launcher's files go first, and
// the bytes that would restore the display may wait only so long.
TEST(StalledTerminal, ASignalDuringAGameRemovesTheFilesAndEnds) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(sig));
        ScratchDir dir;
        dir.write("doom", "#!/bin/sh\necho $$ > game.pid\nexec yes 'the game talks'\n", true);
        PtyProgram p({LANZOR_BINARY}, plain_env(dir), dir.path().string());
        to_menu(p);
        p.send("\r");
        ASSERT_TRUE(p.read_until("Y/N:", milliseconds(5000)));
        p.send("y");
        for (int i = 0; i < 300 && !dir.exists("game.pid"); ++i)
            std::this_thread::sleep_for(milliseconds(10));
        ASSERT_TRUE(dir.exists("game.pid"));
        std::this_thread::sleep_for(milliseconds(300));  // long enough to fill any terminal
        ASSERT_TRUE(dir.exists("lanzor.bat"));
        ::kill(p.pid(), sig);
        expect_ended_by(p, sig);
        EXPECT_FALSE(dir.exists("lanzor.bat"));
        expect_modes_given_back(p.master());
    }
}

}  // namespace
}  // namespace lanzor::test
