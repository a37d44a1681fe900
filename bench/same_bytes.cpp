// Two builds of Lanzor driven with the same keys and compared byte for byte:
// each on its own 80x25 pseudo-terminal (TERM=xterm-256color, LANG=C.UTF-8,
// cursor position reports answered as xterm would) in a fresh scratch DOOM directory at the same path, with a few WADs, a
// stand-in doom and sersetup that record their arguments and response files,
// and a stand-in $SHELL. Compares every byte written to the terminal, the
// files left and the exit statuses, and says where the first difference is.
// The keys visit every screen: the title, the menu's moves and every kind of
// option (groups, toggles, digit fields, a cancelled entry), the WAD picker,
// the confirmation box (N, then Y for a game and for a serial game), the
// shell escape and the quit screen. The first key goes right after the
// title's first frame, and each key waits for the output to settle.
// Usage: same_bytes LANZOR_A LANZOR_B
// SAME_BYTES_SETTLE_MS sets how long the output must be quiet (250);
// SAME_BYTES_KEEP=DIR keeps each run's scratch directory and terminal bytes
// (DIR/a, DIR/b) to look at.
// Exits 0 for the same bytes, 1 for a difference, 2 when it could not run.
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/cursor_tracker.h"
#include "support/pty.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kStepLimit = milliseconds(10000);  // a key that never settles
constexpr auto kTitleLimit = milliseconds(5000);
// The first frame has been written once this is quiet: far below the
// logo's 600 ms colour step, which must not come before the first key.
constexpr auto kTitleQuiet = milliseconds(40);

const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
const std::string kEnter = "\r", kEsc = "\x1b", kSpace = " ";

struct Step {
    std::string name;
    std::string bytes;
    std::string wait_for;  // a file of the log the step must make, if any
};

// From Knee Deep In The Dead, the menu's first option, through every kind of
// option to a game, a serial game, the shell and the quit screen.
std::vector<Step> key_script() {
    std::vector<Step> s;
    const auto key = [&](std::string name, std::string bytes, std::string wait_for = "") {
        s.push_back({std::move(name), std::move(bytes), std::move(wait_for)});
    };
    const auto digits = [&](const std::string& field, const std::string& ds) {
        for (char d : ds) key(field + " digit " + d, std::string(1, d));
    };
    key("the title's key", "x");
    key("Space: Knee Deep In The Dead", kSpace);
    key("Down to Shores Of Hell", kDown);
    key("Space: Shores Of Hell, clearing its group", kSpace);
    key("Down to Inferno", kDown);
    key("Down to Normal Monsters", kDown);
    key("Space: Normal Monsters", kSpace);
    key("Down to No Monsters", kDown);
    key("Space: No Monsters, clearing its group", kSpace);
    key("Down to Respawn Monsters", kDown);
    key("Down to Turbo", kDown);
    key("Space: Turbo", kSpace);
    digits("Turbo", "120");
    key("Down to No Blit / No Draw", kDown);
    key("Space: No Blit / No Draw, with Development Mode", kSpace);
    key("Down to Development Mode", kDown);
    key("Space: Development Mode off", kSpace);
    key("Space: Development Mode on", kSpace);
    key("Down to Warp", kDown);
    key("Space: Warp", kSpace);
    digits("Warp", "27");
    key("Down to External Wad", kDown);
    key("Space: the WAD picker", kSpace);
    // The list in directory order: each WAD picked once, the second one's slot emptied again.
    key("picker: Space picks the first WAD", kSpace);
    key("picker: Down", kDown);
    key("picker: Space picks the second WAD", kSpace);
    key("picker: Right to the slots", kRight);
    key("picker: Down to slot 2", kDown);
    key("picker: Space empties slot 2", kSpace);
    key("picker: Left to the list", kLeft);
    key("picker: Down", kDown);
    key("picker: Space picks the third WAD", kSpace);
    key("picker: Down", kDown);
    key("picker: Space picks the fourth WAD", kSpace);
    key("picker: Up", kUp);
    key("picker: Esc back to the menu", kEsc);
    key("Down to Load Saved Game", kDown);
    key("Space: Load Saved Game", kSpace);
    key("Enter cancels the entry", kEnter);
    key("Space: Load Saved Game again", kSpace);
    digits("Load Saved Game", "9");  // out of range: not taken
    digits("Load Saved Game", "3");
    key("Right to Deathmatch v2.0", kRight);
    key("Up to Deathmatch", kUp);
    key("Space: Deathmatch", kSpace);
    key("Up to Cooperative", kUp);
    key("Space: Cooperative, clearing its group", kSpace);
    key("Left to Warp", kLeft);
    key("Right back to Cooperative", kRight);
    for (const char* to :
         {"All Ready Connected", "Dial", "Wait For Call", "Com Port", "Nightmare", "Ultra Violent"})
        key(std::string("Up to ") + to, kUp);
    key("Space: Ultra Violent", kSpace);
    key("Up to Hurt Me Plenty", kUp);
    key("Space: Hurt Me Plenty, clearing its group", kSpace);
    key("Enter: the box", kEnter);
    key("box: N, back to the menu", "n");
    key("Enter: the box again", kEnter);
    key("box: Y, the game", "y", "doom.1");
    for (const char* to : {"Ultra Violent", "Nightmare", "Com Port"})
        key(std::string("Down to ") + to, kDown);
    key("Space: Com Port", kSpace);
    digits("Com Port", "2");
    key("Down to Wait For Call", kDown);
    key("Space: Wait For Call", kSpace);
    key("Down to Dial", kDown);
    key("Space: Dial, clearing its group", kSpace);
    digits("Dial", "5551234");
    key("Enter: the box", kEnter);
    key("box: Y, the serial game", "Y", "sersetup.1");
    key("D: the shell", "d", "shell.1");
    key("Q: the quit screen", "q");
    return s;
}

// The scratch run: a DOOM directory, the stand-ins' log, a home.
struct Scratch {
    fs::path root, doom, log, home, bin;
};

void write_file(const fs::path& p, const std::string& text, bool exec = false) {
    std::ofstream(p, std::ios::binary) << text;
    if (exec)
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

// A stand-in records each run as NAME.N: its arguments, its directory and
// the files it was handed. It prints nothing and ends at once with status 0.
std::string stand_in(const std::string& name, const std::string& files) {
    return "#!/bin/sh\n"
           "log=${STAND_IN_LOG:?}\n"
           "n=1; while [ -e \"$log/" +
           name +
           ".$n\" ]; do n=$((n + 1)); done\n"
           "{ echo \"in $PWD\"; for a in \"$@\"; do echo \"argument [$a]\"; done\n"
           "  for f in " +
           files +
           "; do [ ! -e \"$f\" ] || { echo \"$f:\"; cat \"$f\"; echo; }; done\n"
           "} >\"$log/" +
           name + ".$n\"\n";
}

void make_scratch(const Scratch& s) {
    fs::remove_all(s.root);
    for (const fs::path& d : {s.root, s.doom, s.log, s.home, s.bin}) fs::create_directories(d);
    // The long one is listed under its alias.
    for (const char* wad : {"e1hub.wad", "maps.wad", "long_named_megawad.wad", "sounds.wad"})
        write_file(s.doom / wad, std::string("PWAD") + wad);
    write_file(s.doom / "readme.txt", "not a WAD\n");
    write_file(s.doom / "doom", stand_in("doom", "lanzor.bat lanzor2.bat"), true);
    write_file(s.doom / "sersetup", stand_in("sersetup", "lanzor.bat lanzor2.bat"), true);
    write_file(s.bin / "shell", stand_in("shell", "") + "echo 'the stand-in shell ran'\n", true);
}

// One build's run: the bytes of each step, the files left, how it ended.
struct Run {
    std::vector<std::string> steps;  // the title's first frame first
    std::map<std::string, std::string> files;
    std::string ended;
    std::string failure;  // why the run could not go on, if it could not
};

// Plays xterm's part in what the program may ask: where the cursor is.
struct Answers {
    int fd;
    lanzor::test::CursorTracker cursor{80, 25};
    void seen(std::string_view bytes) {
        cursor.feed(bytes,
                    [this](const std::string& report) { (void)!::write(fd, report.data(), report.size()); });
    }
};

// Reads until the output has been quiet for `quiet`, or `limit` has passed;
// false once the terminal has closed (the program ended).
bool read_settled(Answers& a, std::string& out, milliseconds quiet, milliseconds limit) {
    const int fd = a.fd;
    const auto until = Clock::now() + limit;
    auto quiet_until = Clock::now() + quiet;
    for (;;) {
        const auto now = Clock::now();
        if (now >= quiet_until || now >= until) return true;
        const auto left = std::chrono::duration_cast<milliseconds>(std::min(quiet_until, until) - now);
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char buf[8192];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            a.seen(std::string_view(buf, static_cast<size_t>(n)));
            quiet_until = Clock::now() + quiet;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
    }
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

std::map<std::string, std::string> files_left(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
        std::string what;
        if (e.is_symlink()) what = "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) what = "directory";
        else if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            what = "file:\n" + bytes.str();
        } else {
            what = "special file";
        }
        files[rel] = std::string("mode ") + mode + ", " + what;
    }
    return files;
}

std::string joined(const std::vector<std::string>& steps) {
    std::string all;
    for (const std::string& s : steps) all += s;
    return all;
}

Run drive(const std::string& binary, const Scratch& s, const std::vector<Step>& script, milliseconds settle,
          const fs::path& keep) {
    Run run;
    make_scratch(s);
    // clang-format off
    const std::vector<std::string> env = {
        "TERM=xterm-256color", "LANG=C.UTF-8",     "HOME=" + s.home.string(), "PATH=/usr/bin:/bin",
        "SHELL=" + (s.bin / "shell").string(), "STAND_IN_LOG=" + s.log.string(),
    };
    // clang-format on
    lanzor::test::PtyProgram p({binary}, env, s.doom.string());
    Answers answers{p.master()};
    // The title's first frame: it is whole once it holds its last words and
    // the output has paused. What it asked is answered as it would have been.
    if (!p.read_until("Any", kTitleLimit)) {
        run.failure = "no title within " + std::to_string(kTitleLimit.count()) + " ms";
    } else {
        answers.seen(p.output);
        read_settled(answers, p.output, kTitleQuiet, kTitleLimit);
        run.steps.push_back(p.output);
    }
    bool open = true;
    for (const Step& step : script) {
        if (!run.failure.empty() || !open) break;
        std::string out;
        p.send(step.bytes);
        if (!step.wait_for.empty()) {
            const auto until = Clock::now() + kStepLimit;
            while (!fs::exists(s.log / step.wait_for) && Clock::now() < until && open)
                open = read_settled(answers, out, milliseconds(10), milliseconds(10));
            if (!fs::exists(s.log / step.wait_for))
                run.failure = step.name + ": no " + step.wait_for + " from the stand-in";
        }
        if (open) open = read_settled(answers, out, settle, kStepLimit);
        run.steps.push_back(out);
    }
    if (run.failure.empty() && open) {
        // After the last key the program must end on its own.
        std::string out;
        const auto until = Clock::now() + kStepLimit;
        while (open && Clock::now() < until) open = read_settled(answers, out, settle, kStepLimit);
        run.steps.back() += out;
    }
    int status = 0;
    if (p.wait(milliseconds(open ? 0 : 5000), &status)) run.ended = describe_status(status);
    else run.ended = "still running after the last key (killed)";
    run.files = files_left(s.root);
    if (!keep.empty()) {
        fs::remove_all(keep);
        fs::create_directories(keep);
        fs::copy(s.root, keep / "scratch", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        write_file(keep / "terminal.bytes", joined(run.steps));
    }
    return run;
}

// A byte string as C would write it, so escapes and colours can be read.
std::string escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1b) out += "\\e";
        else if (c == '\\') out += "\\\\";
        else if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// Where a byte of the output is: the step it belongs to and, from the last
// absolute cursor move before it, the cell it is drawn at or after.
std::string where(const std::string& all, const std::vector<std::string>& steps,
                  const std::vector<Step>& script, size_t at) {
    size_t start = 0, step = 0;
    while (step + 1 < steps.size() && start + steps[step].size() <= at) start += steps[step++].size();
    std::string name = step == 0 ? "the title's first frame" : script[step - 1].name;
    std::ostringstream o;
    o << "byte " << at << " of the output, byte " << at - start << " of step " << step << " (" << name << ")";
    // ESC [ row ; col H
    for (size_t i = at; i-- > 0;) {
        if (all[i] != '\x1b' || i + 1 >= at || all[i + 1] != '[') continue;
        size_t j = i + 2;
        int row = 0, col = 0;
        bool second = false, ok = true;
        while (j < at && all[j] != 'H') {
            if (all[j] == ';' && !second) second = true;
            else if (all[j] >= '0' && all[j] <= '9')
                (second ? col : row) = (second ? col : row) * 10 + (all[j] - '0');
            else {
                ok = false;
                break;
            }
            ++j;
        }
        if (!ok || j >= at) continue;
        o << "; the last cursor move before it was to row " << std::max(row, 1) << ", column "
          << std::max(col, 1) << ", " << at - j - 1 << " bytes earlier";
        break;
    }
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LANZOR_A LANZOR_B\n", argv[0]);
        return 2;
    }
    milliseconds settle(250);
    if (const char* e = std::getenv("SAME_BYTES_SETTLE_MS")) settle = milliseconds(std::atoi(e));
    const std::vector<Step> script = key_script();

    char root_template[] = "/tmp/same_bytes.XXXXXX";
    if (!::mkdtemp(root_template)) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path top = root_template;
    // Both runs in the same place, so no path in what they write differs.
    Scratch s{top / "run", top / "run/doom", top / "run/log", top / "run/home", top / "run/bin"};
    Run a, b;
    try {
        const char* keep = std::getenv("SAME_BYTES_KEEP");
        const fs::path kept = keep && *keep ? fs::absolute(keep) : fs::path();
        a = drive(fs::absolute(argv[1]).string(), s, script, settle, kept.empty() ? kept : kept / "a");
        b = drive(fs::absolute(argv[2]).string(), s, script, settle, kept.empty() ? kept : kept / "b");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "same_bytes: %s\n", e.what());
        fs::remove_all(top);
        return 2;
    }
    fs::remove_all(top);
    for (const Run* r : {&a, &b})
        if (!r->failure.empty()) {
            std::fprintf(stderr, "same_bytes: %s: %s\n", r == &a ? argv[1] : argv[2], r->failure.c_str());
            return 2;
        }

    int differences = 0;
    const std::string all_a = joined(a.steps), all_b = joined(b.steps);
    std::printf("%zu keys; %s wrote %zu bytes, %s wrote %zu\n", script.size(), argv[1], all_a.size(), argv[2],
                all_b.size());
    if (all_a != all_b) {
        ++differences;
        const size_t at = static_cast<size_t>(
            std::mismatch(all_a.begin(), all_a.begin() + std::min(all_a.size(), all_b.size()), all_b.begin())
                .first -
            all_a.begin());
        std::printf("terminal: the bytes differ from %s\n", where(all_a, a.steps, script, at).c_str());
        // The bytes before it and, after " <> ", from it on.
        const size_t from = at > 32 ? at - 32 : 0;
        std::printf("  A: %s <> %s\n", escaped(all_a.substr(from, at - from)).c_str(),
                    escaped(all_a.substr(at, 32)).c_str());
        std::printf("  B: %s <> %s\n", escaped(all_b.substr(from, at - from)).c_str(),
                    escaped(all_b.substr(at, 32)).c_str());
        std::vector<size_t> differing;
        for (size_t i = 0; i < std::max(a.steps.size(), b.steps.size()); ++i)
            if (i >= a.steps.size() || i >= b.steps.size() || a.steps[i] != b.steps[i])
                differing.push_back(i);
        std::printf("  %zu of %zu steps differ:", differing.size(), a.steps.size());
        for (size_t k = 0; k < differing.size() && k < 6; ++k)
            std::printf(" %zu%s", differing[k], k + 1 < differing.size() ? "," : "");
        std::printf("%s\n", differing.size() > 6 ? " ..." : "");
    }
    for (const auto& [path, what] : a.files) {
        const auto other = b.files.find(path);
        if (other == b.files.end()) {
            ++differences;
            std::printf("files: %s left by A only\n", path.c_str());
        } else if (other->second != what) {
            ++differences;
            std::printf("files: %s differs\n  A: %s\n  B: %s\n", path.c_str(), escaped(what).c_str(),
                        escaped(other->second).c_str());
        }
    }
    for (const auto& [path, what] : b.files)
        if (!a.files.count(path)) {
            ++differences;
            std::printf("files: %s left by B only\n", path.c_str());
        }
    if (a.ended != b.ended) {
        ++differences;
        std::printf("end: A %s, B %s\n", a.ended.c_str(), b.ended.c_str());
    }
    if (differences) {
        std::printf("different: %d difference%s\n", differences, differences == 1 ? "" : "s");
        return 1;
    }
    size_t records = 0;
    for (const auto& [path, what] : a.files) records += path.rfind("log/", 0) == 0;
    std::printf("same bytes: %zu bytes over %zu steps, %zu files left (%zu records of the stand-ins), %s\n",
                all_a.size(), a.steps.size(), a.files.size(), records, a.ended.c_str());
    return 0;
}
