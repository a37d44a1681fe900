#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform.h"

namespace lanzor {

namespace {

// The extension of a "*.EXT" pattern, dot included; anything else matches nothing.
const char* pattern_suffix(const char* pattern) {
    return (pattern[0] == '*' && pattern[1] == '.') ? pattern + 1 : nullptr;
}

// A name the list and the game's command line can carry: at most the 12
// characters of a DOS 8.3 name, printable ASCII with no blank or quote, and
// not starting with '-' (the game would take it for a parameter), '@' (for
// another response file, whose parameters it would read) or '.'.
bool carriable(const char* name) {
    const size_t n = std::strlen(name);
    if (n == 0 || n > 12 || name[0] == '-' || name[0] == '@' || name[0] == '.') return false;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\'') return false;
    }
    return true;
}

bool regular_file(DIR* dir, const dirent* ent) {
    if (ent->d_type == DT_REG) return true;
    if (ent->d_type != DT_LNK && ent->d_type != DT_UNKNOWN) return false;
    struct stat st;  // follows a link: a link to a regular file counts
    return ::fstatat(dirfd(dir), ent->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

int next_match(ffblk* blk) {
    for (;;) {
        errno = 0;
        const dirent* ent = ::readdir(blk->ff_dir);
        if (!ent) break;  // the end, or an error: both end the search
        const char* name = ent->d_name;
        const size_t n = std::strlen(name);
        const size_t sn = std::strlen(blk->ff_reserved);
        if (n <= sn || strcasecmp(name + n - sn, blk->ff_reserved) != 0) continue;
        if (!carriable(name) || !regular_file(blk->ff_dir, ent)) continue;
        std::strcpy(blk->ff_name, name);
        blk->ff_attrib = 0;
        return 0;
    }
    findclose(blk);
    return -1;
}

}  // namespace

int findfirst(const char* pattern, ffblk* blk, int /*attrib*/) {
    findclose(blk);
    blk->ff_name[0] = '\0';
    const char* suffix = pattern_suffix(pattern);
    if (!suffix || std::strlen(suffix) >= sizeof blk->ff_reserved) return -1;
    // The search state: the suffix to match, and the open directory.
    std::strcpy(blk->ff_reserved, suffix);
    blk->ff_dir = ::opendir(".");
    if (!blk->ff_dir) return -1;
    return next_match(blk);
}

int findnext(ffblk* blk) {
    if (!blk->ff_dir) return -1;
    return next_match(blk);
}

void findclose(ffblk* blk) {
    if (blk->ff_dir) ::closedir(blk->ff_dir);
    blk->ff_dir = nullptr;
}

}  // namespace lanzor
