// The launch builder: the two files byte for byte, the command run, the
// clean-up, and every way a launch can fail. The DOOM directory is a scratch
// directory whose doom and sersetup are stand-ins that record what they got.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/dos/platform.h"
#include "launcher/launch.h"
#include "launcher/main_sequence.h"
#include "model/program.h"
#include "support/captured.h"
#include "support/fixtures.h"
#include "support/scoped_env.h"

namespace lanzor::test {
namespace {

namespace fs = std::filesystem;
using Cells = std::vector<std::pair<int, int>>;

// Stands in for the game. It appends its arguments to ran.txt, so two runs leave two lines, and
// copies lanzor.bat while it exists, since the launcher removes it before a test can look.
constexpr const char* kDoom =
    "#!/bin/sh\n"
    "echo \"doom $*\" >> ran.txt\n"
    "cat lanzor.bat > lanzor.seen\n";
// The same for a serial launch, where both files have to be copied before the clean-up.
constexpr const char* kSersetup =
    "#!/bin/sh\n"
    "echo \"sersetup $*\" >> ran.txt\n"
    "cat lanzor.bat > lanzor.seen\n"
    "cat lanzor2.bat > lanzor2.seen\n";

// The option texts choose() copies into a Program. A case names just the ones it needs; the rest
// stay empty.
struct Fields {
    std::string turbo = "", warp = "", saved = "", port = "", dial = "";
    std::vector<std::string> wads = {};  // slots from file1; "" leaves a slot empty
};

// Fills a Program as if the options in `on` had been selected. It sets grid cells and clears none,
// so a caller that reuses a Program must reset it or its grid first. The texts and the ten slots
// are written anew on every call.
void choose(const Cells& on, const Fields& f, Program& p = program) {
    for (auto [x, y] : on) p.c[x][y] = 1;
    // strncpy() fills a short text up with zeros but adds no terminator to one that takes all
    // three bytes, such as "150"; the byte after it stays as the Program had it.
    std::strncpy(p.turbo, f.turbo.c_str(), 3);
    std::strncpy(p.warp, f.warp.c_str(), 3);
    std::strncpy(p.saved, f.saved.c_str(), 1);
    std::strncpy(p.port, f.port.c_str(), 1);
    // The number takes exactly seven bytes, padded with blanks and with no terminator written:
    // "5551234" fills them, and an empty text gives seven blanks.
    std::memcpy(p.dial, (f.dial + "       ").data(), 7);
    // A single blank marks an empty slot. All ten are reset before the names go in, so no name
    // from an earlier call survives.
    for (int k = 1; k <= 10; ++k) std::strcpy(p.slot(k), " ");
    // The vector counts from 0 and the slots from 1: the second name goes to slot 2. An empty
    // string keeps the blank, which lets a case leave gaps between names.
    for (size_t k = 0; k < f.wads.size(); ++k)
        if (!f.wads[k].empty()) std::strcpy(p.slot(static_cast<int>(k) + 1), f.wads[k].c_str());
}

// A DOOM directory made current, with COMSPEC unset and a PATH on which no
// real doom is found.
class Launching : public Fresh {
protected:
    Launching() {
        dir.write("doom", kDoom, true);
        dir.write("sersetup", kSersetup, true);
    }

    // Both names are checked even after a plain launch, so a stray lanzor2.bat does not go
    // unnoticed.
    void expect_no_launch_files() const {
        EXPECT_FALSE(dir.exists("lanzor.bat"));
        EXPECT_FALSE(dir.exists("lanzor2.bat"));
    }
    // Text and background are checked apart, because a blank on a coloured background still reads
    // as a space. The ASSERT leaves the helper at the first wrong cell instead of reporting up to
    // 2000 of them.
    void expect_screen_cleared_to_black() const {
        for (int y = 1; y <= 25; ++y) {
            EXPECT_EQ(row_text(y), std::string(80, ' ')) << "row " << y;
            for (int x = 1; x <= 80; ++x) ASSERT_EQ(bg(x, y), 0) << x << "," << y;
        }
        // The cursor has to be home as well, so that whatever is printed next starts at the top
        // left.
        EXPECT_EQ(wherex(), 1);
        EXPECT_EQ(wherey(), 1);
    }

    ScratchDir dir;
    PlainCommandEnv env_;
};

// How a launch ended. When begindoom() returns, the defaults stay, so a status of -1 with signal 0
// means that the launcher goes on.
struct Ending {
    int status = -1;  // -1: the program did not end
    int signal = 0;
    std::string out, err;
};

// Runs begindoom() with both output streams captured. The launcher ends by throwing ProgramExit,
// which is caught here, so a test can check the exit status or signal and still carry on.
Ending launch_to_the_end() {
    Ending e;
    Captured out(STDOUT_FILENO), err(STDERR_FILENO);
    try {
        begindoom();
    } catch (const ProgramExit& x) {
        e.status = x.status;
        e.signal = x.signal;
    }
    // Read after the catch, so that a message printed just before the program ended is included.
    e.out = out.text();
    e.err = err.text();
    return e;
}

// --- what is written and run -------------------------------------------------------

struct Case {
    // One launch: the choices and the exact texts they must give. The name also picks cases for
    // the run-through, so it has to match its entry in kRunThrough.
    const char* name;
    Cells on;
    Fields fields;
    std::string parms;  // lanzor.bat
    std::string modem;  // lanzor2.bat and the command run; "" for a plain launch
};

// The cells stand in the order of their switches in kWorkedParms, which is not the order of the
// rows: Turbo on row 17 comes after Development Mode on row 19 and Warp on row 20.
const Cells kWorked = {{6, 4}, {44, 6}, {6, 19}, {6, 20}, {6, 17}, {44, 21}, {6, 21}};
// A number to dial is set although kWorked does not select Dial, so the plain worked example also
// shows that it goes unused.
const Fields kWorkedFields = {
    .turbo = "150", .warp = "1 3", .dial = "5551234", .wads = {"E1NEW.WAD", "SOUNDS.WAD"}};
// The text is one blank, then each switch with a blank of its own before it. Hence two blanks at
// the start here, and a lone blank when nothing is selected.
const std::string kWorkedParms =
    "  -episode 1 -skill 3 -devparm -warp 1 3 -turbo 150 -deathmatch -file E1NEW.WAD SOUNDS.WAD";

// clang-format off
const Case kCases[] = {
    {"nothing selected", {}, {}, " ", ""},
    {"Knee Deep In The Dead", {{6, 4}}, {}, "  -episode 1", ""},
    {"Shores Of Hell", {{6, 5}}, {}, "  -episode 2", ""},
    {"Inferno", {{6, 6}}, {}, "  -episode 3", ""},
    {"Please Don't Hurt Me", {{44, 4}}, {}, "  -skill 1", ""},
    {"Hey Not Too Rough", {{44, 5}}, {}, "  -skill 2", ""},
    {"Hurt Me Plenty", {{44, 6}}, {}, "  -skill 3", ""},
    {"Ultra Violent", {{44, 7}}, {}, "  -skill 4", ""},
    {"Nightmare", {{44, 8}}, {}, "  -skill 5", ""},
    {"Normal Monsters adds nothing", {{6, 14}}, {}, " ", ""},
    {"No Monsters", {{6, 15}}, {}, "  -nomonsters", ""},
    {"Respawn Monsters", {{6, 16}}, {}, "  -respawn", ""},
    {"Turbo", {{6, 17}}, {.turbo = "080"}, "  -turbo 080", ""},
    {"No Blit / No Draw", {{6, 18}}, {}, "  -noblit -nodraw", ""},
    {"Development Mode", {{6, 19}}, {}, "  -devparm", ""},
    {"Warp", {{6, 20}}, {.warp = "2 7"}, "  -warp 2 7", ""},
    {"Load Saved Game", {{6, 22}}, {.saved = "0"}, "  -loadgame 0", ""},
    {"Cooperative adds nothing", {{44, 20}}, {}, " ", ""},
    {"Deathmatch", {{44, 21}}, {}, "  -deathmatch", ""},
    {"Deathmatch v2.0", {{44, 22}}, {}, "  -altdeath", ""},
    {"External Wad", {{6, 21}}, {.wads = {"DOOM2.WAD"}}, "  -file DOOM2.WAD", ""},
    {"the table's order, not the screen's",
     {{6, 18}, {6, 19}, {44, 21}, {44, 22}}, {}, "  -devparm -noblit -nodraw -altdeath -deathmatch", ""},
    {"two of one group are both written", {{44, 4}, {44, 8}}, {}, "  -skill 1 -skill 5", ""},
    {"worked example, plain", kWorked, kWorkedFields, kWorkedParms, ""},
    {"worked example, Dial and Com Port",
     [] { Cells c = kWorked; c.insert(c.end(), {{44, 18}, {44, 16}}); return c; }(),
     [] { Fields f = kWorkedFields; f.port = "2"; return f; }(), kWorkedParms,
     "sersetup -dial 5551234 -com2 @lanzor.bat"},
    {"Wait For Call", {{44, 17}}, {}, " ", "sersetup -answer @lanzor.bat"},
    {"Wait For Call, Com Port 3", {{44, 17}, {44, 16}}, {.port = "3"}, " ",
     "sersetup -answer -com3 @lanzor.bat"},
    {"Dial", {{44, 18}}, {.dial = "5551234"}, " ", "sersetup -dial 5551234 @lanzor.bat"},
    {"Dial, Com Port 2", {{44, 18}, {44, 16}}, {.port = "2", .dial = "5551234"}, " ",
     "sersetup -dial 5551234 -com2 @lanzor.bat"},
    {"All Ready Connected gets the default com switch", {{44, 19}}, {}, " ", "sersetup -com1 @lanzor.bat"},
    {"All Ready Connected, Com Port 4", {{44, 19}, {44, 16}}, {.port = "4"}, " ",
     "sersetup -com4 @lanzor.bat"},
    {"Com Port alone is no serial launch", {{44, 16}}, {.port = "2"}, " ", ""},
    {"Load Saved Game with Dial", {{6, 22}, {44, 18}}, {.saved = "4", .dial = "5551234"}, "  -loadgame 4",
     "sersetup -dial 5551234 @lanzor.bat"},
    {"External Wad with every slot empty", {{6, 21}}, {}, " ", ""},
    {"names in the slots, External Wad not selected", {{44, 5}}, {.wads = {"E1NEW.WAD"}}, "  -skill 2", ""},
    {"empty slots are skipped", {{6, 21}}, {.wads = {"", "SOUNDS.WAD", "", "", "", "", "", "", "", "Z.WAD"}},
     "  -file SOUNDS.WAD Z.WAD", ""},
    {"ten names of twelve characters", {{6, 21}},
     {.wads = {"AAAAAAA1.WAD", "AAAAAAA2.WAD", "AAAAAAA3.WAD", "AAAAAAA4.WAD", "AAAAAAA5.WAD",
               "AAAAAAA6.WAD", "AAAAAAA7.WAD", "AAAAAAA8.WAD", "AAAAAAA9.WAD", "AAAAAAA0.WAD"}},
     "  -file AAAAAAA1.WAD AAAAAAA2.WAD AAAAAAA3.WAD AAAAAAA4.WAD AAAAAAA5.WAD AAAAAAA6.WAD AAAAAAA7.WAD "
     "AAAAAAA8.WAD AAAAAAA9.WAD AAAAAAA0.WAD",
     ""},
    {"ten names of 255 bytes, the longest there are", {{6, 21}},
     {.wads = [] {
          std::vector<std::string> names;
          // One digit, 250 letters and ".wad" make 255 bytes, and the digit keeps the ten names
          // apart. Adding a char to a std::string puts it in front; it is not arithmetic.
          for (char k = '0'; k <= '9'; ++k) names.push_back(k + std::string(250, 'w') + ".wad");
          return names;
      }()},
     [] {
         std::string text = "  -file";
         // Each name adds a blank and 255 bytes, so the text comes to 7 + 10 * 256 = 2567 bytes. A
         // buffer sized for short DOS names would not hold it.
         for (char k = '0'; k <= '9'; ++k) text += " " + (k + std::string(250, 'w') + ".wad");
         return text;
     }(),
     ""},
    {"old field digits are not used while the option is off", {{44, 6}},
     {.turbo = "150", .warp = "1 3", .saved = "4"}, "  -skill 3", ""},
};
// clang-format on

// The builder alone: its bytes are a function of the choices, nothing else.
TEST(LaunchBuilder, MakesTheFilesBytesFromTheChoices) {
    // Each case gets a Program of its own and no file is touched, so a failure here lies in the
    // builder and not in the writing or running.
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        Program p;
        choose(k.on, k.fields, p);
        const Launch built = build_launch(p);
        EXPECT_EQ(std::string(built.doomparms), k.parms);
        // An empty modem text marks a plain launch. serial_play() has to agree with it, which
        // separates Com Port alone, a plain launch, from Com Port with Wait For Call.
        const bool serial = !k.modem.empty();
        EXPECT_EQ(serial_play(p), serial);
        if (serial) {
            EXPECT_EQ(std::string(built.modem), k.modem);
        }
    }
}

// What is taken for a file the builder wrote, and so removed when a killed
// run left it: every text the builder makes, and nothing else, however near.
TEST(LaunchBuilder, TakesItsOwnTextsForItsOwnAndNoOthers) {
    // The two checks must not accept each other's texts: a batch line found in lanzor.bat is not a
    // file the launcher left there. The lone blank of an empty choice counts as the builder's own.
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(could_have_built_doomparms(k.parms));
        EXPECT_FALSE(could_have_built_modem(k.parms));
        if (!k.modem.empty()) {
            EXPECT_TRUE(could_have_built_modem(k.modem));
            EXPECT_FALSE(could_have_built_doomparms(k.modem));
        }
    }
    // The names W0.WAD to W10.WAD are short and well formed, so nothing but their number, one more
    // than there are slots, can get this text refused.
    const std::string eleven_names = [] {
        std::string text = "  -file";
        for (int k = 0; k < 11; ++k) text += " W" + std::to_string(k) + ".WAD";
        return text;
    }();
    // Most of these are one step away from a real text: a line end, a blank too few or too many,
    // switches out of order, a value out of range or of the wrong length. The last has its length
    // given because "  -skill 3" is 10 characters and the zero byte after it is the 11th; built
    // from the literal alone, the string would stop before it.
    for (const std::string& parms : std::vector<std::string>{"my precious notes",
                                                             " my precious notes",
                                                             "  -skill 3 my precious notes",
                                                             "  -skill 3\n",
                                                             " -skill 3",
                                                             "  -skill 6",
                                                             "  -skill 3 -episode 1",
                                                             "  -turbo 15",
                                                             "  -turbo 1500",
                                                             "  -turbo",
                                                             "  -warp 4 1",
                                                             "  -warp 1 0",
                                                             "  -warp 13",
                                                             "  -loadgame 6",
                                                             "  -file",
                                                             "  -file ",
                                                             "  -file A",
                                                             "  -file A.WAD  B.WAD",
                                                             "  -file A.WAD ",
                                                             "  -file dir/A.WAD",
                                                             eleven_names,
                                                             std::string("  -skill 3\0", 11)}) {
        // The brackets make blanks at either end visible in the message.
        EXPECT_FALSE(could_have_built_doomparms(parms)) << "[" << parms << "]";
    }
    // The same for the batch line: a port outside 1 to 4, six digits where the field holds seven
    // characters, the port before the mode, or the response file missing or given twice. The list
    // holds plain literals, and each becomes a std::string here.
    for (const std::string modem :
         {"my precious notes", " ", "sersetup", "sersetup @lanzor.bat", "sersetup -com1 @lanzor.bat\n",
          "sersetup -com5 @lanzor.bat", "sersetup -com0 @lanzor.bat", "sersetup -dial 555123 @lanzor.bat",
          "sersetup -dial 555123x @lanzor.bat", "sersetup -answer -com2",
          "sersetup -com2 -answer @lanzor.bat", "sersetup -answer @lanzor.bat @lanzor.bat"}) {
        EXPECT_FALSE(could_have_built_modem(modem)) << "[" << modem << "]";
    }
}

// Each kind of launch once through the files and the command processor: plain,
// serial with and without a com switch of its own, a com switch with no serial
// mode, and the longest response file.
const std::set<std::string> kRunThrough = {
    "worked example, plain",
    "worked example, Dial and Com Port",
    "Wait For Call",
    "All Ready Connected gets the default com switch",
    "Com Port alone is no serial launch",
    "ten names of 255 bytes, the longest there are",
};

TEST_F(Launching, WritesTheFilesRunsTheGameAndRemovesTheFiles) {
    // Counts the cases found, so a name in kRunThrough that matches no case fails the test instead
    // of being skipped in silence.
    size_t ran = 0;
    for (const Case& k : kCases) {
        if (!kRunThrough.count(k.name)) continue;
        ++ran;
        SCOPED_TRACE(k.name);
        program = Program{};
        fs::remove(dir.path() / "ran.txt");
        fs::remove(dir.path() / "lanzor.seen");
        fs::remove(dir.path() / "lanzor2.seen");
        choose(k.on, k.fields);
        // The counters run on through the whole test, so each case compares with the value before
        // its own launch.
        const int releases = keys.releases;

        EXPECT_EQ(begindoom(), 0);

        const bool serial = !k.modem.empty();
        EXPECT_EQ(dir.read("ran.txt"), (serial ? k.modem : "doom @lanzor.bat") + "\n");
        EXPECT_EQ(dir.read("lanzor.seen"), k.parms);
        EXPECT_EQ(dir.exists("lanzor2.seen"), serial);
        if (serial) {
            EXPECT_EQ(dir.read("lanzor2.seen"), k.modem);
        }
        expect_no_launch_files();
        // The terminal is handed over once for each launch, and as many reclaims as releases means
        // the launcher has it back.
        EXPECT_EQ(keys.releases, releases + 1);
        EXPECT_EQ(keys.reclaims, keys.releases);
    }
    EXPECT_EQ(ran, kRunThrough.size()) << "every launch named is in kCases";
}

TEST_F(Launching, ASecondLaunchKeepsNothingOfTheFirst) {
    // The first launch is the long one and serial, the second short and plain, so anything carried
    // over would show as a tail on the text or as a second call of sersetup.
    choose(kWorked, kWorkedFields);
    program.c[44][18] = 1;
    begindoom();

    // The grid cleared; choose() sets every field and slot.
    std::memset(program.c, 0, sizeof program.c);
    choose({{44, 4}}, {});
    begindoom();

    // One line for each launch, in order. The first has no com switch because Com Port is not
    // selected.
    EXPECT_EQ(dir.read("ran.txt"), "sersetup -dial 5551234 @lanzor.bat\ndoom @lanzor.bat\n");
    EXPECT_EQ(dir.read("lanzor.seen"), "  -skill 1");
    // The texts kept in the program are checked as well as the files: after a plain launch the
    // modem text is back to a single blank.
    EXPECT_STREQ(program.launch.doomparms, "  -skill 1");
    EXPECT_STREQ(program.launch.modem, " ");
    expect_no_launch_files();
}

// What a run that was killed left: a regular file of one link that no one
// holds locked, holding what the builder writes, or nothing (killed between
// making it and writing it). It is replaced, never written through.
TEST_F(Launching, AStaleFileOfAKilledRunIsReplacedAndRemoved) {
    // The first pair holds texts of the builder that differ from those of the new launch; the
    // second is the pair of empty files.
    const struct {
        const char* parms;
        const char* modem;
    } kLeft[] = {
        {"  -skill 5 -warp 1 9 -file AN_OLDER.WAD", "sersetup -dial 5551234 -com4 @lanzor.bat"},
        {"", ""},
    };
    for (const auto& k : kLeft) {
        SCOPED_TRACE(*k.parms ? "the builder's texts" : "empty files");
        program = Program{};
        dir.write("lanzor.bat", k.parms);
        dir.write("lanzor2.bat", k.modem);
        // All Ready Connected makes the launch serial, so both stale names are in its way.
        choose({{44, 19}}, {});
        EXPECT_EQ(launch_to_the_end().status, -1);
        // The new text is a single blank. Had it been written over the old text without replacing
        // the file, the rest of the old switches would follow it.
        EXPECT_EQ(dir.read("lanzor.seen"), " ");
        EXPECT_EQ(dir.read("lanzor2.seen"), "sersetup -com1 @lanzor.bat");
        expect_no_launch_files();
    }
}

// A file of anyone else's at a launch file's name, even one of the other
// launch file's: kept byte for byte, and the launch refused with the reason.
TEST_F(Launching, SomeoneElsesFileAtTheNameIsKeptAndTheLaunchRefused) {
    // The second and fourth rows hold texts the builder does write, but under the other name. That
    // is not enough to make them the launcher's own.
    const struct {
        const char* name;
        const char* content;
        bool serial;
    } kTheirs[] = {
        {"lanzor.bat", "my precious notes", false},
        {"lanzor.bat", "sersetup -answer @lanzor.bat", true},
        {"lanzor2.bat", "my precious notes", true},
        {"lanzor2.bat", "  -skill 4", true},
    };
    for (const auto& k : kTheirs) {
        SCOPED_TRACE(std::string(k.name) + " holding " + k.content);
        fs::remove(dir.path() / "ran.txt");
        program = Program{};
        // This choice gives "  -skill 4", the very text the last row puts in lanzor2.bat, so even
        // a text equal to this launch's own is refused under the wrong name.
        choose({{44, 7}}, {});
        if (k.serial) program.c[44][17] = 1;
        keys.pauses.clear();
        dir.write(k.name, k.content);
        // The time is noted because a file rewritten with the same bytes would pass a comparison
        // of its content.
        const auto before = fs::last_write_time(dir.path() / k.name);

        const Ending e = launch_to_the_end();

        EXPECT_EQ(e.status, -1) << "the program goes on";
        EXPECT_EQ(e.out, "");
        EXPECT_FALSE(dir.exists("ran.txt")) << "no game was run";
        EXPECT_EQ(dir.read(k.name), k.content);
        EXPECT_EQ(fs::last_write_time(dir.path() / k.name), before);
        // The other launch file. When lanzor2.bat is the one refused, lanzor.bat may already have
        // been written and has to be taken away again.
        const std::string mine = std::strcmp(k.name, "lanzor.bat") == 0 ? "lanzor2.bat" : "lanzor.bat";
        EXPECT_FALSE(dir.exists(mine)) << "nothing of this launch is left";
        expect_screen_cleared_to_black();
        // An ASSERT, since the next line reads the first pause and there may be none.
        ASSERT_EQ(keys.pauses.size(), 1u);
        EXPECT_EQ(keys.pauses[0], std::string("Lanzor: ") + k.name +
                                      " is not Lanzor's own file; move it away to play.\n"
                                      "Press Enter to return to Lanzor.");
        EXPECT_EQ(keys.reclaims, keys.releases);
        // The launch keeps the file, so the test must remove it before the next row.
        fs::remove(dir.path() / k.name);
    }
}

// A second Lanzor in the directory is simulated by a lock held on its file,
// as its launch holds one while its game runs.
class HeldFile {
public:
    // The file is written first, then opened again just for the lock. flock() ties a lock to the
    // open file and not to the process, so this one stands in the launcher's way although both run
    // in the same process.
    HeldFile(const ScratchDir& dir, const std::string& name, const std::string& content) {
        dir.write(name, content);
        // Close-on-exec keeps the descriptor from the games started later. A game that inherited
        // it would hold the lock even after release().
        fd_ = ::open((dir.path() / name).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldFile() { release(); }
    // A copy would close the same descriptor a second time, by when the number might belong to
    // another file.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // Closing the descriptor drops the lock and leaves the file on disk, as when the other Lanzor
    // is killed. With fd_ at -1 a second call, such as the destructor's, does nothing.
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

TEST_F(Launching, AnotherLanzorsLaunchUnderWayIsLeftAloneAndThisOneGivesWay) {
    const struct {
        const char* held;
        bool serial;
    } kHeld[] = {
        {"lanzor.bat", false},
        {"lanzor.bat", true},
        {"lanzor2.bat", true},  // its lanzor.bat already gone, its sersetup still running
    };
    for (const auto& k : kHeld) {
        SCOPED_TRACE(std::string(k.held) + (k.serial ? ", serial" : ""));
        fs::remove(dir.path() / "ran.txt");
        program = Program{};
        // Gives "  -skill 4", which differs from the text in the held file, so the later check can
        // tell the new file from the old one.
        choose({{44, 7}}, {});
        if (k.serial) program.c[44][17] = 1;
        keys.pauses.clear();
        // A background other than black fills the screen, so the check for a cleared screen cannot
        // pass on what was there before.
        textbackground(1);
        clrscr();
        textbackground(0);  // as the dialog leaves it
        // What its launch wrote, stale once it is gone.
        const std::string theirs =
            std::strcmp(k.held, "lanzor.bat") == 0 ? "  -skill 5 -warp 1 9" : "sersetup -com3 @lanzor.bat";
        HeldFile other(dir, k.held, theirs);

        const Ending e = launch_to_the_end();

        EXPECT_EQ(e.status, -1) << "the program goes on";
        EXPECT_EQ(e.out, "");
        EXPECT_FALSE(dir.exists("ran.txt")) << "no game was run";
        EXPECT_EQ(dir.read(k.held), theirs) << "the other's file is untouched";
        // When lanzor2.bat is held, this launch may have got as far as its own lanzor.bat, which
        // must not stay behind.
        const std::string mine = std::strcmp(k.held, "lanzor.bat") == 0 ? "lanzor2.bat" : "lanzor.bat";
        EXPECT_FALSE(dir.exists(mine)) << "nothing of this launch is left";
        expect_screen_cleared_to_black();
        ASSERT_EQ(keys.pauses.size(), 1u);
        EXPECT_EQ(keys.pauses[0], std::string("Lanzor: ") + k.held +
                                      " is in use by another Lanzor running DOOM from this directory.\n"
                                      "Try again once its game has ended.\nPress Enter to return to Lanzor.");
        EXPECT_EQ(keys.reclaims, keys.releases);

        // The other Lanzor is gone: what it left is stale, and replaced.
        other.release();
        // The same choices again. The one difference is the lock, so it was the lock and not the
        // content that held the first launch back.
        EXPECT_EQ(launch_to_the_end().status, -1);
        EXPECT_EQ(dir.read("ran.txt"), (k.serial ? "sersetup -answer @lanzor.bat\n" : "doom @lanzor.bat\n"));
        EXPECT_EQ(dir.read("lanzor.seen"), "  -skill 4");
        expect_no_launch_files();
        // Removed so that the next row can tell that its refused launch ran no game.
        fs::remove(dir.path() / "ran.txt");
    }
}

// Put in its place while the game ran, by another Lanzor or by anyone: after
// the game, and on a signal that ends the program, only a name that is still
// this launch's file is removed.
TEST_F(Launching, AFileReplacedDuringTheGameIsNotRemoved) {
    // The game makes the change itself, which puts it after the launcher has written its files and
    // before it cleans up.
    const struct {
        const char* name;
        const char* replace;  // run by the game
        const char* planted;  // the name afterwards: "file", "link" or "directory"
        bool serial;
        // clang-format off
    } kReplaced[] = {
        {"another file moved over lanzor.bat", "echo theirs > new.tmp && mv new.tmp lanzor.bat", "file", false},
        {"lanzor.bat removed and made again", "rm lanzor.bat && echo theirs > lanzor.bat", "file", false},
        {"a link planted as lanzor.bat", "rm lanzor.bat && ln -s target.txt lanzor.bat", "link", false},
        {"a directory planted as lanzor.bat", "rm lanzor.bat && mkdir lanzor.bat", "directory", false},
        {"another file moved over lanzor2.bat", "echo theirs > new.tmp && mv new.tmp lanzor2.bat", "file", true},
    };
    // clang-format on
    for (int sig : {0, SIGTERM}) {
        for (const auto& k : kReplaced) {
            SCOPED_TRACE(std::string(k.name) + (sig ? ", then SIGTERM" : ""));
            // Each case has a directory of its own, since a planted link or directory would get in
            // the way of the next.
            ScratchDir here;
            here.write("target.txt", "precious");
            // The script gets this test's process id, so the signal reaches the launcher while it
            // waits for the game. The replacement comes first and is complete by then.
            const std::string game = std::string("#!/bin/sh\n") + k.replace + "\n" +
                                     (sig ? "kill -TERM " + std::to_string(::getpid()) + "\n" : "");
            here.write(k.serial ? "sersetup" : "doom", game, true);
            program = Program{};
            choose({{6, 4}}, {});
            if (k.serial) program.c[44][19] = 1;

            const Ending e = launch_to_the_end();

            // The signal arrives as a ProgramExit, so the test process lives on. With no signal
            // sent, both sides are 0.
            EXPECT_EQ(e.signal, sig);
            const std::string replaced = k.serial ? "lanzor2.bat" : "lanzor.bat";
            const fs::path at = here.path() / replaced;
            if (std::strcmp(k.planted, "file") == 0) {
                EXPECT_EQ(here.read(replaced), "theirs\n");
            } else if (std::strcmp(k.planted, "link") == 0) {
                // is_symlink() looks at the name itself and does not follow it, so a link replaced
                // by a regular file would fail. The target's content shows that nothing went
                // through the link.
                EXPECT_TRUE(fs::is_symlink(at));
                EXPECT_EQ(here.read("target.txt"), "precious");
            } else {
                EXPECT_TRUE(fs::is_directory(at));
            }
            // Only the replaced name is spared. The game did not touch lanzor.bat in the serial
            // case, so it is still this launch's file and has to go.
            if (k.serial) {
                EXPECT_FALSE(here.exists("lanzor.bat")) << "this launch's own file is removed";
            }
        }
    }
}

TEST_F(Launching, TheGameStartsOnABlackScreen) {
    // Puts both text and a background other than black on the screen, so that a launch that left
    // either would be seen.
    textcolor(14);
    textbackground(7);
    clrscr();
    cprintf("menu");
    textbackground(0);  // as the dialog leaves it
    begindoom();
    expect_screen_cleared_to_black();
}

// The command processor ran, so the menu comes back whatever the game did;
// a failure is shown first, and waited on, so its output can be read.
TEST_F(Launching, AGameThatIsMissingFailsOrCrashesStillBringsTheMenuBack) {
    // As doom, or as sersetup for a serial launch.
    const struct {
        // A null `doom` means that there is no such program, and a null `shown` that the menu must
        // come back without a pause. Status 127 is the shell's answer for a command it cannot
        // find. Ctrl-C counts as a normal way to leave the game, unlike the segmentation fault.
        const char* name;
        const char* doom;
        const char* shown;
    } kGames[] = {
        {"missing", nullptr, "ended with exit status 127."},
        {"fails", "#!/bin/sh\nexit 3\n", "ended with exit status 3."},
        {"crashes", "#!/bin/sh\nkill -SEGV $$\n", "Segmentation fault"},
        {"ends well", "#!/bin/sh\nexit 0\n", nullptr},
        {"is stopped with Ctrl-C", "#!/bin/sh\nkill -INT $$\n", nullptr},
    };
    for (const auto& g : kGames) {
        for (bool serial : {false, true}) {
            SCOPED_TRACE(std::string(g.name) + (serial ? ", serial" : ""));
            const char* game = serial ? "sersetup" : "doom";
            // The fixture or the row before has left a script here, and the missing game writes
            // none over it.
            fs::remove(dir.path() / game);
            if (g.doom) dir.write(game, g.doom, true);
            program = Program{};
            if (serial) program.c[44][17] = 1;
            keys.pauses.clear();
            {
                const Captured quiet(STDERR_FILENO);  // the shell's "not found"
                EXPECT_EQ(begindoom(), 0);
            }
            expect_no_launch_files();
            EXPECT_EQ(keys.reclaims, keys.releases);
            if (!g.shown) {
                EXPECT_EQ(keys.pauses.size(), 0u);
                // A good ending shows nothing, so there is no message to examine.
                continue;
            }
            ASSERT_EQ(keys.pauses.size(), 1u);
            const std::string& shown = keys.pauses[0];
            // The message names what the command processor was given: the batch file for a serial
            // launch, not the sersetup inside it.
            const std::string command = serial ? "\"lanzor2.bat\"" : "\"doom @lanzor.bat\"";
            const std::string tail = "Press Enter to return to Lanzor.";
            // rfind() with position 0 can match at the start alone, so this checks that the
            // message begins with the command.
            EXPECT_EQ(shown.rfind("Lanzor: " + command, 0), 0u) << shown;
            EXPECT_NE(shown.find(g.shown), std::string::npos) << shown;
            // The min() keeps the start within the string: for a message shorter than the tail the
            // subtraction would wrap round and substr() would throw.
            EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), tail.size())), tail);
        }
    }
}

// --- failures ---------------------------------------------------------------------

// Nothing of what stands at the name is opened for writing or removed.
TEST_F(Launching, AFileThatCannotBeWrittenEndsTheProgramLeavingWhatWasThere) {
    const struct {
        const char* name;
        std::function<void(const ScratchDir&)> plant;
        bool serial;
        const char* kept;  // the planted name, still there afterwards
        bool target;       // target.txt is there (a dangling link must not create it)
        // clang-format off
    } kPlanted[] = {
        {"a directory named lanzor.bat",
         [](const ScratchDir& d) { fs::create_directory(d.path() / "lanzor.bat"); }, false, "lanzor.bat", true},
        {"a link named lanzor.bat",
         [](const ScratchDir& d) { fs::create_symlink("target.txt", d.path() / "lanzor.bat"); }, false,
         "lanzor.bat", true},
        {"a dangling link named lanzor.bat",
         [](const ScratchDir& d) {
             // With its target gone the link dangles. Opening it to create a file would make
             // target.txt, which the `target` flag checks for.
             fs::remove(d.path() / "target.txt");
             fs::create_symlink("target.txt", d.path() / "lanzor.bat");
         },
         false, "lanzor.bat", false},
        {"a directory named lanzor2.bat",
         [](const ScratchDir& d) { fs::create_directory(d.path() / "lanzor2.bat"); }, true, "lanzor2.bat", true},
        {"a link named lanzor2.bat",
         [](const ScratchDir& d) { fs::create_symlink("target.txt", d.path() / "lanzor2.bat"); }, true,
         "lanzor2.bat", true},
        {"a hard link named lanzor.bat",
         [](const ScratchDir& d) { fs::create_hard_link(d.path() / "target.txt", d.path() / "lanzor.bat"); },
         false, "lanzor.bat", true},
        {"a hard link named lanzor2.bat",
         [](const ScratchDir& d) { fs::create_hard_link(d.path() / "target.txt", d.path() / "lanzor2.bat"); },
         true, "lanzor2.bat", true},
        {"a FIFO named lanzor.bat",
         [](const ScratchDir& d) { ASSERT_EQ(::mkfifo((d.path() / "lanzor.bat").c_str(), 0600), 0); }, false,
         "lanzor.bat", true},
        {"a FIFO named lanzor2.bat",
         [](const ScratchDir& d) { ASSERT_EQ(::mkfifo((d.path() / "lanzor2.bat").c_str(), 0600), 0); }, true,
         "lanzor2.bat", true},
    };
    // clang-format on
    for (const auto& k : kPlanted) {
        SCOPED_TRACE(k.name);
        ScratchDir here;
        // They only record that they ran: reading a FIFO would block.
        here.write("doom", "#!/bin/sh\necho doom >> ran.txt\n", true);
        here.write("sersetup", "#!/bin/sh\necho sersetup >> ran.txt\n", true);
        here.write("target.txt", "precious");
        // A failed ASSERT inside `plant` leaves just the lambda. The lstat() after it stops the
        // test if the name was not made.
        k.plant(here);
        struct stat planted {};
        // lstat() describes a link itself and not its target. The bare name will do because the
        // scratch directory is the current one.
        ASSERT_EQ(::lstat(k.kept, &planted), 0);
        program = Program{};
        choose({{6, 5}}, {});
        if (k.serial) program.c[44][17] = 1;
        // Colours the whole screen, so the last check can tell a screen that was cleared from one
        // that was not.
        textbackground(1);
        clrscr();
        textbackground(0);  // as the dialog leaves it
        const int releases = keys.releases;

        const Ending e = launch_to_the_end();

        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.out, "Error writing to the file.\n");
        EXPECT_EQ(e.err, "");
        EXPECT_FALSE(here.exists("ran.txt")) << "no game was run";
        // The launch fails before the terminal is handed over, so the count has not moved.
        EXPECT_EQ(keys.releases, releases);
        struct stat kept {};
        EXPECT_EQ(::lstat(k.kept, &kept), 0);
        // The same inode number and mode mean the same object, not a new one under the old name.
        EXPECT_EQ(kept.st_ino, planted.st_ino) << "the planted name is left as it was";
        EXPECT_EQ(kept.st_mode, planted.st_mode);
        // When lanzor2.bat fails, lanzor.bat has had its turn and must be gone; when lanzor.bat
        // fails, lanzor2.bat must not have been made.
        EXPECT_FALSE(here.exists(k.serial ? "lanzor.bat" : "lanzor2.bat"));
        EXPECT_EQ(here.exists("target.txt"), k.target);
        if (k.target) {
            EXPECT_EQ(here.read("target.txt"), "precious") << "the link's target is untouched";
        }
        // The first file's message stands over the dialog; the second's on
        // the cleared screen.
        EXPECT_EQ(bg(40, 12), k.serial ? 0 : 1);
    }
}

// A launch in a child process, set up first by `limit` (which the test's
// own files must not feel): its exit status (99 when begindoom returned) and
// what it printed.
struct ChildEnding {
    // Stays at -1 when the pipe or the fork fails, which matches no status the tests expect.
    int status = -1;
    std::string out;
};

// The child's standard output goes into a pipe that the parent reads to its end. `limit` runs
// after the fork, so a lowered limit or a dropped user id ends with the child and the test keeps
// its own.
ChildEnding launch_in_child(const std::function<void()>& limit) {
    ChildEnding e;
    int out[2];
    if (::pipe(out) != 0) return e;
    // fork() copies what is waiting in the output buffer. Flushed first, the test's own output
    // cannot turn up again in what the child prints.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) return e;
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        limit();
        try {
            begindoom();
        } catch (const ProgramExit& x) {
            // _exit() does not flush stdio, so the message would be lost without this. It is used
            // because it also runs no destructors or exit handlers, which are the parent's to run.
            std::fflush(stdout);
            ::_exit(x.status);
        }
        ::_exit(99);
    }
    ::close(out[1]);
    char buf[256];
    // read() gives 0 once no write end is open, which is why the parent closes its own copy first.
    // Reading comes before waitpid(): a child blocked on a full pipe would not end.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) e.out.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal is reported as 128 plus its number, as a shell does, so it is not
    // mistaken for an exit with status 1.
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return e;
}

// Under a file-size limit the write comes back short (a full disk the same).
TEST_F(Launching, AWriteCutShortRemovesTheHalfWrittenFiles) {
    const struct {
        const char* name;
        bool serial;
    } kCutShort[] = {
        {"lanzor.bat", false},
        {"lanzor2.bat", true},  // lanzor.bat fits under the limit, the batch line does not
    };
    for (const auto& k : kCutShort) {
        SCOPED_TRACE(k.name);
        program = Program{};
        // Dial alone gives a response file of one blank and a batch line of 34 bytes, so the
        // second write is the one cut short. The worked example's 90 bytes go over the limit in
        // the first file.
        if (k.serial) choose({{44, 18}}, {.dial = "5551234"});
        else choose(kWorked, kWorkedFields);

        const ChildEnding e = launch_in_child([] {
            struct rlimit lim {};
            ::getrlimit(RLIMIT_FSIZE, &lim);
            // Of the 90 or 34 bytes just 20 fit. Lowering the soft limit is enough, and the hard
            // one stays as it was.
            lim.rlim_cur = 20;
            ::setrlimit(RLIMIT_FSIZE, &lim);
        });

        // Status 1 shows that the launcher ended by itself: a child killed by the signal that goes
        // with this limit would give 128 or more.
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.out, "Error writing to the file.\n");
        EXPECT_FALSE(dir.exists("ran.txt"));
        expect_no_launch_files();
    }
}

// Root writes whatever the mode bits say, so the child gives up root first.
TEST_F(Launching, AReadOnlyDirectoryEndsTheProgram) {
    ::chmod(dir.path().c_str(), 0555);
    const ChildEnding e = launch_in_child([] {
        // The group goes first, because a process that has given up root may no longer change it.
        // Status 98 differs from the 1 expected here and from the 99 of a launch that returned, so
        // a failed change of user is not taken for a result.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(98);
    });
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.out, "Error writing to the file.\n");
    EXPECT_FALSE(dir.exists("ran.txt"));
    expect_no_launch_files();
    // Looks at every entry and not just the two launch files, so a temporary file under another
    // name would be found too.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "doom" || entry.path().filename() == "sersetup")
            << entry.path() << " was left";
}

TEST_F(Launching, ACommandProcessorThatCannotStartEndsTheProgram) {
    // No command.com is written in the scratch directory, so starting it fails with the "No such
    // file or directory" that the message ends in.
    const ScopedEnv comspec("COMSPEC", (dir.path() / "command.com").c_str());
    for (bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "plain");
        program = Program{};
        choose({{44, 6}}, {});
        if (serial) program.c[44][19] = 1;
        // Leaves text on the screen, for the check that it is cleared before the message.
        textbackground(0);
        cprintf("the dialog");
        const int releases = keys.releases;

        const Ending e = launch_to_the_end();

        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.err, "Lanzor Must Be In Doom Directory: No such file or directory\n");
        EXPECT_EQ(e.out, "");
        expect_no_launch_files();
        EXPECT_FALSE(dir.exists("ran.txt"));
        // Unlike a failed write, this failure comes after the terminal was handed over, so the
        // count has gone up by one.
        EXPECT_EQ(keys.releases, releases + 1);
        EXPECT_EQ(keys.reclaims, keys.releases) << "terminal taken back before the message";
        expect_screen_cleared_to_black();
    }
}

// --- signals while the game runs ---------------------------------------------------

TEST_F(Launching, TerminationDuringTheGameRemovesBothFilesAndEnds) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        dir.write(
            "sersetup",
            std::string(kSersetup) + "kill -" + std::to_string(sig) + " " + std::to_string(::getpid()) + "\n",
            true);
        program = Program{};
        // Wait For Call makes the launch serial, so there are two files to remove.
        choose({{44, 17}}, {});

        const Ending e = launch_to_the_end();

        // The signal is passed on in ProgramExit after the clean-up, so the test sees both that
        // the files are gone and which signal ended the launcher.
        EXPECT_EQ(e.signal, sig);
        EXPECT_TRUE(dir.exists("lanzor2.seen")) << "the game had started";
        expect_no_launch_files();
    }
}

TEST_F(Launching, AnInterruptDuringTheGameDoesNotEndTheLauncher) {
    // The interrupt goes to the launcher's process and not to the game. Its default action would
    // end the test itself, so getting as far as the next checks is part of the proof.
    dir.write("doom", std::string(kDoom) + "kill -INT " + std::to_string(::getpid()) + "\n", true);
    // An ordinary return, where SIGTERM and SIGHUP make begindoom() throw. A ProgramExit here
    // would go uncaught and fail the test.
    EXPECT_EQ(begindoom(), 0);
    EXPECT_EQ(dir.read("ran.txt"), "doom @lanzor.bat\n");
    expect_no_launch_files();
}

}  // namespace
}  // namespace lanzor::test
