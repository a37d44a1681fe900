#include "console/dos/command.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/dos/process.h"

extern char** environ;

namespace lanzor::dos {

namespace {

constexpr size_t kMaxCommand = 123;  // the DOS command line limit

const char* command_processor() {
    const char* p = std::getenv("COMSPEC");
    return (p && *p) ? p : "/bin/sh";
}

// A command that is just the name of a batch file in the current directory.
bool names_batch_file(const char* command) {
    const size_t n = std::strlen(command);
    if (n < 5 || std::strpbrk(command, " \t/") != nullptr) return false;
    if (strcasecmp(command + n - 4, ".bat") != 0) return false;
    struct stat st;
    return ::stat(command, &st) == 0 && S_ISREG(st.st_mode);
}

// A name the command processor would not read as one PATH entry: ':' splits
// it, and dash reads an entry ending in "%func" (source the file as shell
// code) or "%builtin" (skip to the next entry) as a directive, not a name.
bool not_one_path_entry(const char* name) { return std::strpbrk(name, ":%") != nullptr; }

// lib/lanzor beside the program's bin directory; a name that is
// not_one_path_entry counts as none.
std::string pieces_beside_program() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    std::string dir(exe, static_cast<size_t>(n));
    dir.erase(dir.rfind('/') + 1);
    char* real = ::realpath((dir + "../lib/lanzor").c_str(), nullptr);
    if (!real) return "";
    std::string pieces = real;
    std::free(real);
    struct stat st;
    if (::stat(pieces.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || not_one_path_entry(pieces.c_str()))
        return "";
    return pieces;
}

std::string& pieces() {
    static std::string dir = pieces_beside_program();
    return dir;
}

// Debian's doom is the alternatives link itself, whatever it points to; a
// link of the user's own to the same engine is theirs.
bool holds_debian_doom(const std::string& entry) {
    struct stat debian, here;
    if (::lstat("/usr/games/doom", &debian) != 0) return false;
    const std::string doom = (entry.empty() ? "." : entry) + "/doom";
    return ::lstat(doom.c_str(), &here) == 0 && here.st_dev == debian.st_dev && here.st_ino == debian.st_ino;
}

// The environment with the search path of command_search_path. "." stands
// for a current directory whose name is not_one_path_entry.
std::vector<std::string> environment_with_cwd_on_path() {
    std::string here = ".";
    if (char* cwd = ::getcwd(nullptr, 0)) {
        if (cwd[0] != '\0' && !not_one_path_entry(cwd)) here = cwd;
        std::free(cwd);
    }
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0) env.emplace_back(*e);
    env.push_back("PATH=" + command_search_path(here, std::getenv("PATH")));
    return env;
}

}  // namespace

const std::string& piece_directory() { return pieces(); }

void set_piece_directory(std::string dir) { pieces() = std::move(dir); }

std::string command_search_path(const std::string& here, const char* path) {
    const std::string rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    const std::string& own = pieces();
    std::string out = here;
    bool placed = own.empty();
    size_t from = 0;
    for (;;) {
        const size_t colon = rest.find(':', from);
        const std::string entry = rest.substr(from, colon == std::string::npos ? colon : colon - from);
        if (!placed && holds_debian_doom(entry)) {
            out += ":" + own;
            placed = true;
        }
        out += ":" + entry;
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    if (!placed) out += ":" + own;
    return out;
}

int system(const char* command) {
    if (std::strlen(command) > kMaxCommand) {
        errno = E2BIG;
        return -1;
    }
    const std::string proc = command_processor();
    const std::string batch = std::string("./") + command;
    std::vector<const char*> argv{proc.c_str()};
    if (names_batch_file(command)) {
        argv.push_back(batch.c_str());
    } else {
        argv.push_back("-c");
        argv.push_back(command);
    }
    argv.push_back(nullptr);

    std::vector<std::string> env = environment_with_cwd_on_path();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // PROC itself is looked up on the launcher's own PATH; the command it runs
    // sees the PATH given to the child.
    const ChildRun run = run_in_terminal(argv.data(), envp.data(), command);
    if (!run.started) {
        errno = run.error;
        return -1;
    }
    return 0;
}

}  // namespace lanzor::dos
