#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform.h"

namespace lanzor {

// One search: the directory while it is still being read, and the matches
// read so far, in the directory's order.
struct Search {
    struct Match {
        std::string name;   // as on disk
        char alias[13];     // for a name over 12 characters; "" until given
    };
    DIR* dir = nullptr;
    std::string suffix;     // ".wad" of "*.wad"
    std::vector<Match> found;
    size_t next = 0;        // the match findnext returns
    bool aliased = false;
};

namespace {

constexpr size_t kDosName = 12;  // 8 + "." + 3
constexpr size_t kAliasBase = 8;

// The extension of a "*.EXT" pattern, dot included; anything else matches nothing.
const char* pattern_suffix(const char* pattern) {
    return (pattern[0] == '*' && pattern[1] == '.') ? pattern + 1 : nullptr;
}

// A name the game's command line can carry: printable ASCII with no blank
// or quote, and not starting with '-' (the game would take it for a
// parameter), '@' (for another response file, whose parameters it would
// read) or '.'.
bool carriable(const char* name) {
    if (name[0] == '\0' || name[0] == '-' || name[0] == '@' || name[0] == '.') return false;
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

bool is_long(const Search::Match& m) { return m.name.size() > kDosName; }

std::string folded(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads on to the next match; false, with the directory closed, at its end
// or on an error.
bool read_match(Search& s) {
    while (s.dir) {
        errno = 0;
        const dirent* ent = ::readdir(s.dir);
        if (!ent) {
            ::closedir(s.dir);
            s.dir = nullptr;
            break;
        }
        const char* name = ent->d_name;
        const size_t n = std::strlen(name);
        const size_t sn = s.suffix.size();
        if (n <= sn || strcasecmp(name + n - sn, s.suffix.c_str()) != 0) continue;
        // A long name is listed under an alias, which must fit 12 characters.
        if (n > kDosName && kAliasBase + sn > kDosName) continue;
        if (!carriable(name) || !regular_file(s.dir, ent)) continue;
        s.found.push_back({name, ""});
        return true;
    }
    return false;
}

// DOS's short names: the first six characters of the name (dots left out),
// "~" and a number, then the extension; from ~10 on, fewer characters, so
// that the part before the extension stays 8. Numbers go in the sorted
// order of the long names, skipping any alias already taken (without regard
// to case) by a real short name or an earlier alias, so a directory gives
// the same aliases whatever order it lists its entries in.
void give_aliases(Search& s) {
    std::unordered_set<std::string> taken;
    std::vector<Search::Match*> longs;
    for (Search::Match& m : s.found) {
        if (is_long(m)) longs.push_back(&m);
        else taken.insert(folded(m.name));
    }
    std::sort(longs.begin(), longs.end(),
              [](const Search::Match* a, const Search::Match* b) { return a->name < b->name; });
    std::unordered_map<std::string, unsigned> next_number;  // by folded stem
    for (Search::Match* m : longs) {
        const size_t ext_at = m->name.size() - s.suffix.size();
        std::string stem;
        for (size_t i = 0; i < ext_at && stem.size() < 6; ++i)
            if (m->name[i] != '.') stem += m->name[i];
        unsigned& n = next_number[folded(stem)];
        for (n = std::max(n, 1u);; ++n) {
            std::string number = "~";
            number += std::to_string(n);
            if (number.size() > kAliasBase) break;  // none left: the name is not listed
            const std::string alias =
                stem.substr(0, kAliasBase - number.size()) + number + m->name.substr(ext_at);
            if (taken.insert(folded(alias)).second) {
                std::strcpy(m->alias, alias.c_str());
                ++n;
                break;
            }
        }
    }
    s.aliased = true;
}

// Matches are read only as far as they are asked for, until the first long
// name: its alias depends on every name of the directory.
int next_match(ffblk* blk) {
    Search& s = *blk->ff_search;
    for (;;) {
        if (s.next == s.found.size() && !read_match(s)) break;
        const size_t i = s.next++;
        if (is_long(s.found[i]) && !s.aliased) {
            while (read_match(s)) {
            }
            give_aliases(s);
        }
        const Search::Match& m = s.found[i];
        if (is_long(m) && m.alias[0] == '\0') continue;
        std::strcpy(blk->ff_name, is_long(m) ? m.alias : m.name.c_str());
        std::strcpy(blk->ff_longname, m.name.c_str());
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
    blk->ff_longname[0] = '\0';
    const char* suffix = pattern_suffix(pattern);
    if (!suffix) return -1;
    DIR* dir = ::opendir(".");
    if (!dir) return -1;
    blk->ff_search = new Search{dir, suffix, {}, 0, false};
    return next_match(blk);
}

int findnext(ffblk* blk) {
    if (!blk->ff_search) return -1;
    return next_match(blk);
}

void findclose(ffblk* blk) {
    if (!blk->ff_search) return;
    if (blk->ff_search->dir) ::closedir(blk->ff_search->dir);
    delete blk->ff_search;
    blk->ff_search = nullptr;
}

}  // namespace lanzor
