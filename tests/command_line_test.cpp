// The built program's command line: what it prints and its exit status,
// run as a user runs it, with no terminal on its standard input and output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Starts the built binary as a child process for each command line and compares its exit status,
// standard output and standard error with exact expected text. The tests hand an argument list to
// run_lanzor, which spawns the child, collects both streams through drain and returns them in a
// Ran. Standard input is /dev/null and the outputs are a pipe and a file, so the child never sees
// a terminal there.
extern char** environ;

namespace {

struct Ran {
    int status = -1;
    std::string out, err;
};

// Reads until end of file or an error, then closes fd, so the caller must not use or close it
// afterwards.
std::string drain(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

// Standard error goes to a file, so neither pipe can fill while the other is read.
Ran run_lanzor(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(LANZOR_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    // A writable array, because mkstemp replaces the X's in place. Once unlinked, the file lives
    // only as long as its open descriptors.
    char err_name[] = "/tmp/lanzor-stderr-XXXXXX";
    const int err = ::mkstemp(err_name);
    EXPECT_GE(err, 0);
    ::unlink(err_name);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err, 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid = -1;
    Ran ran;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // End of file comes only when no write end is left open, so the parent's copy is closed first.
    // Reading comes before waitpid because a child blocked on a full pipe would never exit.
    ran.out = drain(out[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal gets the shell's number: SIGSEGV, 11, gives 139.
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::lseek(err, 0, SEEK_SET);
    // The child's descriptor shares its file offset with err, so without the rewind reading would
    // start where the child stopped writing.
    ran.err = drain(err);
    return ran;
}

constexpr char kUsage[] = "Usage: lanzor [-h | --help | -V | --version]\n";

TEST(CommandLine, AnUnknownOptionOrAStrayArgumentIsNamedBeforeTheUsageLine) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--bogus"}, "lanzor: unrecognized option '--bogus'\n"},
        {{"-x"}, "lanzor: invalid option -- 'x'\n"},
        {{"doom.wad"}, "lanzor: extra operand 'doom.wad'\n"},
        {{"--help=yes"}, "lanzor: option '--help' doesn't allow an argument\n"},
        // A bad argument is reported even beside a good one.
        {{"--help", "--bogus"}, "lanzor: unrecognized option '--bogus'\n"},
        {{"-V", "x", "y"}, "lanzor: extra operand 'x'\nlanzor: extra operand 'y'\n"},
        // After "--" an option is only a word.
        {{"--", "-V"}, "lanzor: extra operand '-V'\n"},
    };
    for (const auto& c : cases) {
        const Ran r = run_lanzor(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, c.err + kUsage) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
    }
}

TEST(CommandLine, HelpAndVersionInLongAndShortFormsPrintAndExitZero) {
    struct Case {
        std::vector<std::string> args;
        bool help;
    };
    const Case cases[] = {
        {{"--help"}, true}, {{"-h"}, true}, {{"--he"}, true}, {{"--version"}, false}, {{"-V"}, false},
    };
    for (const auto& c : cases) {
        const Ran r = run_lanzor(c.args);
        const std::string& name = c.args[0];
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "") << name;
        if (c.help) {
            // The - 1 drops the array's terminating null; only the start of the help text is
            // compared.
            EXPECT_EQ(r.out.substr(0, sizeof kUsage - 1), kUsage) << name;
            EXPECT_NE(r.out.find("lanzor.bat"), std::string::npos) << name;
        } else {
            EXPECT_EQ(r.out, "lanzor " LANZOR_VERSION "\n") << name;
        }
    }
}

TEST(CommandLine, NoArgumentsAndNoTerminalIsAnErrorOfItsOwn) {
    const Ran r = run_lanzor({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lanzor: standard input and output must be a terminal\n");
}

}  // namespace
