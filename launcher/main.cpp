#include <getopt.h>
#include <unistd.h>

#include <cstdio>

#include "console/dos/platform.h"
#include "console/screen/conio.h"
#include "console/terminal/terminal.h"
#include "launcher/main_sequence.h"

#ifndef LANZOR_VERSION
#error "LANZOR_VERSION comes from project(lanzor VERSION ...) in CMakeLists.txt"
#endif

namespace {

// Every way out of the program runs this first, from a signal handler too:
// the launch files go, then a game that still runs. Async-signal-safe.
void clean_up() {
    lanzor::dos::remove_own_files();
    lanzor::dos::end_child_group();
}

void usage(std::FILE* to) { std::fputs("Usage: lanzor [-h | --help | -V | --version]\n", to); }

void help() {
    usage(stdout);
    std::fputs(
        "\nA full-screen launcher for DOOM. Start it inside the DOOM directory:\n"
        "choose the options on the menu, press Enter and Y, and the game runs\n"
        "with them through the response file lanzor.bat.\n"
        "\nKeys: arrows move, Space selects, Enter launches, D opens a shell,\n"
        "Q or Esc quits.\n",
        stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // getopt_long names a bad option itself, in the words of every GNU tool,
    // and takes unambiguous abbreviations (--vers) as they do. It names the
    // program by argv[0], which is a path when run by one.
    char name[] = "lanzor";
    if (argc > 0) argv[0] = name;
    const option longs[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    bool want_help = false, want_version = false, bad = false;
    for (int opt; (opt = ::getopt_long(argc, argv, "hV", longs, nullptr)) != -1;) {
        if (opt == 'h') want_help = true;
        else if (opt == 'V') want_version = true;
        else bad = true;
    }
    // Every argument is looked at before any is acted on: a bad one never
    // hides behind --help.
    for (int i = optind; i < argc; ++i) {
        std::fprintf(stderr, "lanzor: extra operand '%s'\n", argv[i]);
        bad = true;
    }
    if (bad) {
        usage(stderr);
        return 2;
    }
    if (want_help) {
        help();
        return 0;
    }
    if (want_version) {
        std::printf("lanzor %s\n", LANZOR_VERSION);
        return 0;
    }
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::fputs("lanzor: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    std::string why;
    auto term = lanzor::Terminal::open(clean_up, &why);
    if (!term) {
        std::fprintf(stderr, "lanzor: %s\n", why.c_str());
        return 1;
    }
    lanzor::attach(*term);
    const int status = lanzor::run();
    lanzor::dos::exit(status);
}
