// The menu's two commands: the quit screen and the shell escape, the latter
// with a stand-in shell that records where and how it ran.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/dos/platform.h"
#include "launcher/main_sequence.h"
#include "screens/menu/menu.h"
#include "screens/title/title.h"
#include "support/fixtures.h"
#include "support/keys.h"
#include "support/scoped_env.h"
#include "support/watching.h"

namespace lanzor::test {
namespace {

namespace fs = std::filesystem;

using QuitScreen = Fresh;

// Each quit key gets a whole run of its own, on a screen and logo colours set afresh, so nothing
// left by the key before can satisfy the checks.
TEST_F(QuitScreen, LeavesTheLogoInItsFirstColoursAndEndsWithStatusZero) {
    const int kColours[3] = {8, 7, 15};
    for (const std::string& key : Keys{"q", "Q", kEsc}) {
        Headless h;
        attach(h);
        program.logo = LogoColours{};
        // One title pass has rolled the colours; the quit screen does not use them.
        h.type_at(1, "x");
        type(h, {key});
        // No run returns -1 into this variable by itself, so a status of 0 below proves that
        // ProgramExit was thrown and caught.
        int status = -1;
        try {
            dos::exit(run());
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 0) << key;
        EXPECT_TRUE(h.script_done()) << key;

        for (int row = 0; row < 3; ++row) {
            // The logo's three rows sit on screen rows 1 to 3 and start at column 22, so the 21
            // cells before them must be blank.
            const int y = row + 1;
            EXPECT_EQ(row_text(y).substr(0, 21), std::string(21, ' ')) << key;
            for (int i = 0; kLogo[row][i]; ++i) {
                const int x = 22 + i;
                // The cast keeps a glyph above 0x7F from turning negative where char is signed.
                // ASSERT ends the test at the first wrong cell, instead of one failure for each
                // cell of the logo.
                ASSERT_EQ(cell(x, y).ch, static_cast<unsigned char>(kLogo[row][i]))
                    << key << " " << x << "," << y;
                ASSERT_EQ(fg(x, y), kColours[row]) << key << " " << x << "," << y;
            }
        }
        for (int y = 4; y <= 25; ++y) EXPECT_EQ(row_text(y), std::string(80, ' ')) << key << " row " << y;
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) ASSERT_EQ(bg(x, y), 0) << key << " " << x << "," << y;
        const Screen& s = console().screen;
        EXPECT_EQ(s.cursor_shape(), NORMALCURSOR) << key;
        // The cursor waits in the first column of row 4, right below the logo.
        EXPECT_EQ(wherex(), 1) << key;
        EXPECT_EQ(wherey(), 4) << key;
        EXPECT_EQ(fg_of(s.attr()), 15) << key;
    }
}

// A scratch directory holding a stand-in shell that appends the directory it
// ran in, its PATH and its argument count to a log, changes directory, and
// exits with $LANZOR_SHELL_STATUS (0 when unset).
class ShellEscape : public Fresh {
protected:
    // The body runs after the members are built, so dir_ is ready to be written to. Each run of
    // the script logs two lines, and its cd comes after the logging, so a later record shows
    // whether that cd leaked out of the shell.
    ShellEscape() {
        dir_.write("stand-in",
                   "#!/bin/sh\n"
                   "pwd -P >> \"$LANZOR_SHELL_LOG\"\n"
                   "echo \"PATH=$PATH args=$#\" >> \"$LANZOR_SHELL_LOG\"\n"
                   "cd /\n"
                   "exit \"${LANZOR_SHELL_STATUS:-0}\"\n",
                   true);
        dir_.write("not-executable", "#!/bin/sh\n");
    }

    // A log that does not exist yet gives no lines, so a count taken before the first shell is 0.
    std::vector<std::string> log_lines() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // The two log lines of one run, without the last newline. The script uses pwd -P, so the path
    // passed in must have its symbolic links resolved. args=0 means that the shell was started
    // with no arguments.
    std::string expected_record(const fs::path& where) const {
        return where.string() + "\nPATH=" + std::getenv("PATH") + " args=0";
    }

    // Declared first because the members below build their values from its path; members are built
    // in this order and destroyed in reverse, so the directory outlasts them.
    ScratchDir dir_;
    const std::string log_ = (dir_.path() / "shell.log").string();
    ScopedEnv shell_{"SHELL", (dir_.path() / "stand-in").string()};
    ScopedEnv log_env_{"LANZOR_SHELL_LOG", log_};
    ScopedEnv status_{"LANZOR_SHELL_STATUS", nullptr};
};

// A shell that ran comes back at once, whatever its status (bash's exit
// passes on its last command's); one that cannot start says why, in the pause
// a failed game gets, before the menu comes back.
TEST_F(ShellEscape, ClearsToItsLineRunsTheShellAndBringsTheMenuBackAsItWas) {
    const std::string not_executable = (dir_.path() / "not-executable").string();
    struct Case {
        const char* name;
        std::string shell;
        const char* status;
        int runs;
        std::string pause;
    };
    const Case cases[] = {
        {"stand-in shell", "", "0", 1, ""},
        {"shell whose last command failed", "", "1", 1, ""},
        {"shell ended by Ctrl-C in it", "", "130", 1, ""},
        {"shell that cannot start", "/nonexistent/sh", "0", 0,
         "Lanzor: cannot start the shell \"/nonexistent/sh\": No such file or directory"},
        {"shell that is not executable", not_executable, "0", 0,
         "Lanzor: cannot start the shell \"" + not_executable + "\": Permission denied"},
    };
    const std::string stand_in = (dir_.path() / "stand-in").string();
    for (const auto& c : cases) {
        shell_.set(c.shell.empty() ? stand_in : c.shell);
        status_.set(c.status);
        Watching watch(keys);
        attach(watch);
        menu();
        textcolor(12);
        // A cursor place and a colour that the test picks itself, so that the return to them
        // cannot be a mere redraw of the menu from its start.
        gotoxy(44, 6);
        cprintf("\xFB");  // a mark the shell's screen would not have
        // Writing the mark moved the cursor on to column 45.
        gotoxy(44, 6);
        std::vector<char> before(kScreenBytes);
        gettext(1, 1, 80, 25, before.data());
        // The counters and the log run on through all the cases, so each case is measured against
        // what it found.
        const int releases = keys.releases;
        const size_t pauses = keys.pauses.size();
        const size_t records = log_lines().size();

        shell();

        // What was on the screen while the shell had it; the console itself is back on the menu by
        // now.
        const Screen& shown = watch.shown;
        EXPECT_GT(keys.releases, releases) << c.name;
        // The totals must agree in the cases where no shell starts, too.
        EXPECT_EQ(keys.reclaims, keys.releases) << c.name;
        if (c.pause.empty()) {
            EXPECT_EQ(keys.pauses.size(), pauses)
                << c.name << ": " << (keys.pauses.empty() ? "" : keys.pauses.back());
        } else {
            // ASSERT, because back() on an empty list is undefined.
            ASSERT_EQ(keys.pauses.size(), pauses + 1) << c.name;
            EXPECT_EQ(keys.pauses.back(), c.pause + "\nPress Enter to return to Lanzor.") << c.name;
        }
        std::string line;
        for (int x = 1; x <= 29; ++x) line += static_cast<char>(shown.at(x, 1).ch);
        EXPECT_EQ(line, "Type EXIT to return to Lanzor") << c.name;
        EXPECT_EQ(shown.at(1, 1).attr, make_attr(15, 0)) << c.name;
        // This cell held the mark, so a blank on black here shows that more than the first line
        // was cleared.
        EXPECT_EQ(bg_of(shown.at(44, 6).attr), 0) << c.name << ": cleared to black";
        EXPECT_EQ(shown.at(44, 6).ch, ' ') << c.name;
        EXPECT_EQ(shown.cursor_col(), 1) << c.name;
        EXPECT_EQ(shown.cursor_row(), 2) << c.name;

        std::vector<char> after(kScreenBytes);
        gettext(1, 1, 80, 25, after.data());
        EXPECT_TRUE(before == after) << c.name << ": screen not restored";
        // gettext copies cells alone, so the cursor's place and shape and the current colours need
        // checks of their own.
        EXPECT_EQ(wherex(), 44) << c.name;
        EXPECT_EQ(wherey(), 6) << c.name;
        EXPECT_EQ(console().screen.cursor_shape(), SOLIDCURSOR) << c.name;
        EXPECT_EQ(bg_of(console().screen.attr()), 7) << c.name;
        // Two lines for a shell that ran, none for one that did not: the log grows 2, 4, 6 and
        // then stays at 6.
        EXPECT_EQ(log_lines().size(), records + 2 * static_cast<size_t>(c.runs)) << c.name;
    }
}

TEST_F(ShellEscape, OpenedTwiceInOneRunEachRunsWhereTheLauncherIs) {
    keys.type_at(0, "x");
    type(keys, {"d", "D", "q"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(keys.releases, 2);
    const fs::path here = fs::current_path();
    EXPECT_EQ(here, fs::canonical(dir_.path())) << "the shell's cd reached the launcher";
    std::ostringstream log;
    for (const auto& l : log_lines()) log << l << "\n";
    EXPECT_EQ(log.str(), expected_record(here) + "\n" + expected_record(here) + "\n");
}

// Directory names are never made into command lines, so none of these runs.
TEST_F(ShellEscape, DirectoryNamesWithShellMetacharactersAreOnlyNames) {
    // Each name would create a file called pwned if a shell ever parsed it: by a semicolon, by
    // either form of command substitution, or by && after a space and both quotes.
    const char* const names[] = {"x;touch pwned", "$(touch pwned)", "`touch pwned`", "a b'\"c&&touch pwned"};
    std::string want;
    for (const char* name : names) {
        const fs::path where = fs::canonical(dir_.path()) / name;
        fs::create_directory(where);
        fs::current_path(where);
        shell();
        EXPECT_EQ(fs::current_path(), where) << name;
        want += expected_record(where) + "\n";
    }
    std::ostringstream log;
    for (const auto& l : log_lines()) log << l << "\n";
    EXPECT_EQ(log.str(), want) << "each shell ran in the directory current at that moment";
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
        EXPECT_NE(e.path().filename(), "pwned") << e.path();
    EXPECT_FALSE(fs::exists("/pwned"));
}

}  // namespace
}  // namespace lanzor::test
