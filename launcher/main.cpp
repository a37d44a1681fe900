#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/conio.h"
#include "console/platform.h"
#include "console/terminal.h"
#include "handlers.h"

#ifndef LANZOR_VERSION
#define LANZOR_VERSION "0.0"
#endif

namespace {

void usage(std::FILE* to) {
    std::fputs("Usage: lanzor [--help | --version]\n", to);
}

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
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            help();
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("lanzor %s\n", LANZOR_VERSION);
            return 0;
        }
        usage(stderr);
        return 2;
    }
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::fputs("lanzor: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    std::string why;
    auto term = lanzor::Terminal::open(&why);
    if (!term) {
        std::fprintf(stderr, "lanzor: %s\n", why.c_str());
        return 1;
    }
    lanzor::attach(*term);
    const int status = lanzor::run();
    lanzor::exit(status);
}
