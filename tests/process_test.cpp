// A child program and what it starts, as one: the signals passed on to it.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "console/dos/platform.h"
#include "support/fixtures.h"

namespace lanzor::test {
namespace {

// A zombie has ended: only its parent's wait is missing.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] != 'Z';
}

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (running(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class PassedOn : public Fresh {
protected:
    PlainCommandEnv env_;
};

// The command processor runs the game as its own child, as /bin/sh does with
// "doom @lanzor.bat"; a signal given to the processor alone would leave the
// game running after the launcher has gone.
TEST_F(PassedOn, TerminationReachesTheGameTheCommandProcessorStarted) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(sig));
        ScratchDir dir;
        dir.write("doom",
                  "#!/bin/sh\necho $$ > game.pid\nkill -" + std::to_string(sig) + " " +
                      std::to_string(::getpid()) + "\nsleep 10\n",
                  true);
        try {
            dos::system("doom @lanzor.bat");
            ADD_FAILURE() << "the program should have ended";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.signal, sig);
        }
        const pid_t game = std::stoi(dir.read("game.pid"));
        EXPECT_TRUE(ends_within(game, std::chrono::seconds(3))) << "the game (" << game << ") runs on";
        if (running(game)) ::kill(game, SIGKILL);
    }
}

// A game that ignores the signal passed on: the launcher waits out a grace
// time, kills the whole group, and ends only once it has gone.
TEST_F(PassedOn, AGameThatIgnoresTheSignalIsKilledAfterTheGraceTime) {
    ScratchDir dir;
    dir.write("doom",
              "#!/bin/sh\ntrap '' TERM HUP\necho $$ > game.pid\nkill -TERM " + std::to_string(::getpid()) +
                  "\nsleep 30\n",
              true);
    const auto start = std::chrono::steady_clock::now();
    try {
        dos::system("doom @lanzor.bat");
        ADD_FAILURE() << "the program should have ended";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.signal, SIGTERM);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const pid_t game = std::stoi(dir.read("game.pid"));
    EXPECT_FALSE(running(game)) << "the launcher ended before its game (" << game << ")";
    EXPECT_GE(took, std::chrono::milliseconds(2500)) << "no grace time";
    EXPECT_LT(took, std::chrono::seconds(8));
    if (running(game)) ::kill(game, SIGKILL);
}

}  // namespace
}  // namespace lanzor::test
