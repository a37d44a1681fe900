#pragma once
// findfirst/findnext over the current directory, with DOS aliases for long
// names.
#include <cstdint>

#include "console/dos/name_max.h"

namespace lanzor::dos {

constexpr int FA_NORMAL = 0;

struct Search;

struct ffblk {
    char ff_reserved[21];
    char ff_attrib;
    std::uint16_t ff_ftime;
    std::uint16_t ff_fdate;
    std::uint32_t ff_fsize;
    char ff_name[13];                // a DOS name: the name itself, or its alias
    char ff_longname[kNameMax + 1];  // the name on disk, which ff_name stands for
    Search* ff_search = nullptr;     // the search under way; freed when it ends
};

// "*.EXT" in the current directory, in the directory's order: regular files
// (or links to them) whose names the game's command line can carry. A name
// over 12 characters gets a DOS alias in ff_name ("SIGIL_~1.wad"), unique
// among the names listed whatever the directory's order. 0 when a name was
// found, -1 when none is left (the search is then closed) or on any error.
int findfirst(const char* pattern, ffblk* blk, int attrib);
int findnext(ffblk* blk);
// Ends a search that stopped before running out.
void findclose(ffblk* blk);

}  // namespace lanzor::dos
