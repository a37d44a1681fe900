// A child program and what it starts, as one: the signals passed on to it,
// and the terminal a game runs on.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "console/dos/platform.h"
#include "support/fixtures.h"

extern char** environ;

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

// What a body run on a terminal of the test's own reports: its exit code
// (0 when all held) and what it wrote there, its complaints among it.
struct OnTerminal {
    int code = -1;
    std::string output;
};

// Runs body in a child that leads a session with a fresh pty as its
// controlling terminal and standard descriptors, in its foreground, as
// Lanzor runs in the user's terminal. The master is read meanwhile.
OnTerminal on_terminal(const std::function<int()>& body) {
    OnTerminal got;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return got;
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "an exception\n");
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    for (;;) {
        pollfd pfd{master, POLLIN, 0};
        if (::poll(&pfd, 1, 50) > 0) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) got.output.append(buf, static_cast<size_t>(n));
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
    }
    ::close(master);
    got.code = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    return got;
}

bool faked_console(int) { return true; }
bool faked_pty(int) { return false; }

// The terminal the game's standard input is: the user's own on a Linux
// virtual terminal (where the game's console backend needs it), a pty of
// Lanzor's elsewhere.
TEST_F(PassedOn, TheGameRunsOnTheUsersTerminalOnlyOnAVirtualConsole) {
    for (bool console : {true, false}) {
        SCOPED_TRACE(console ? "virtual console" : "other terminal");
        ScratchDir dir;
        dir.write("doom", "#!/bin/sh\nstat -L -c %t:%T /dev/stdin > where\n", true);
        const OnTerminal run = on_terminal([&] {
            dos::set_virtual_console_check(console ? faked_console : faked_pty);
            if (dos::system("doom @lanzor.bat") != 0) return 1;
            struct stat mine;
            ::fstat(STDIN_FILENO, &mine);
            std::ostringstream own;
            own << std::hex << major(mine.st_rdev) << ':' << minor(mine.st_rdev) << '\n';
            return (dir.read("where") == own.str()) == console ? 0 : 2;
        });
        EXPECT_EQ(run.code, 0) << run.output;
    }
    dos::set_virtual_console_check(nullptr);
}

// On a virtual console the game's leftovers that hold the terminal are
// ended, and nothing the shell escape left there, however much of it.
TEST_F(PassedOn, OnAVirtualConsoleTheSweepSparesAllTheShellEscapeLeft) {
    ScratchDir dir;
    dir.write("escape", "#!/bin/sh\nfor i in $(seq 300); do sleep 1000 & echo $! >> kept; done\n", true);
    dir.write("doom", "#!/bin/sh\nsetsid sleep 1000 & echo $! > left\n", true);
    const OnTerminal run = on_terminal([&] {
        dos::set_virtual_console_check(faked_console);
        const std::string escape = (dir.path() / "escape").string();
        const char* const argv[] = {escape.c_str(), nullptr};
        dos::run_in_terminal(argv, environ, nullptr, dos::Leftovers::keep);
        if (dos::system("doom @lanzor.bat") != 0) return 1;
        int code = 0;
        if (running(std::stoi(dir.read("left")))) code |= 2;
        std::istringstream kept(dir.read("kept"));
        int dead = 0, count = 0;
        for (pid_t p; kept >> p; ++count) {
            if (!running(p)) ++dead;
            ::kill(p, SIGKILL);
        }
        if (dead) std::fprintf(stderr, "%d of the escape's %d ended\n", dead, count);
        if (dead || count != 300) code |= 4;
        return code;
    });
    EXPECT_EQ(run.code, 0) << run.output;
}

// The same on the game's own terminal: the grace time, then SIGKILL to
// the group that its monitor runs.
TEST_F(PassedOn, OnItsOwnTerminalAGameThatIgnoresTheSignalIsKilledAfterTheGraceTime) {
    ScratchDir dir;
    const OnTerminal run = on_terminal([&] {
        dos::set_virtual_console_check(faked_pty);
        dir.write("doom",
                  "#!/bin/sh\ntrap '' TERM HUP\necho $$ > game.pid\nkill -TERM " +
                      std::to_string(::getpid()) + "\nsleep 30\n",
                  true);
        const auto start = std::chrono::steady_clock::now();
        int code = 0;
        try {
            dos::system("doom @lanzor.bat");
            code |= 1;
        } catch (const ProgramExit& e) {
            if (e.signal != SIGTERM) code |= 2;
        }
        const auto took = std::chrono::steady_clock::now() - start;
        const pid_t game = std::stoi(dir.read("game.pid"));
        if (running(game)) {
            code |= 4;
            ::kill(game, SIGKILL);
        }
        if (took < std::chrono::milliseconds(2500) || took > std::chrono::seconds(8)) code |= 8;
        return code;
    });
    EXPECT_EQ(run.code, 0) << run.output;
}

// No pty to be had (here no descriptor left for one) is a command
// processor that could not start, with the system's reason.
TEST_F(PassedOn, NoPtyForTheGameIsAFailedStart) {
    ScratchDir dir;
    dir.write("doom", "#!/bin/sh\n: > ran\n", true);
    const OnTerminal run = on_terminal([&] {
        dos::set_virtual_console_check(faked_pty);
        // run_program itself, which system() reports as -1 with its error:
        // the sanitizers' checks of a virtual call need a descriptor too.
        const char* const argv[] = {"/bin/sh", "-c", ": > ran", nullptr};
        std::vector<int> held;
        for (int fd; (fd = ::dup(STDIN_FILENO)) >= 0;) held.push_back(fd);
        const dos::ChildRun r = dos::run_program(argv, environ);
        for (int fd : held) ::close(fd);
        if (r.started) return 1;
        return r.error == EMFILE && !dir.exists("ran") ? 0 : 2;
    });
    EXPECT_EQ(run.code, 0) << run.output;
}

}  // namespace
}  // namespace lanzor::test
