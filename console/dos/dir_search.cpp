#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/dos/aliases.h"
#include "console/dos/dir_search.h"

namespace lanzor::dos {

// One search: the directory read on in its own order, and the matches read
// ahead of what findnext has returned: one at a time until a long name,
// then a batch that is given its aliases together.
struct Search {
    struct Match {
        std::string name;  // as on disk
        char alias[13];    // for a name over 12 characters; "" when none is left
    };
    int dirfd = -1;      // the directory itself, for the passes that alias a batch
    DIR* dir = nullptr;  // the search's own reading, in the directory's order
    std::string suffix;  // ".wad" of "*.wad"
    std::vector<Match> found;
    size_t next = 0;       // the match findnext returns
    bool aliased = false;  // found's long names have their aliases
    size_t batch = 0;      // the size of the last batch; 0 before the first
    // The spaces and numbers of the short names that look like aliases, read
    // before the first batch.
    RealNames streamed_real;
};

namespace {

// Matches aliased together at first: a whole list of the WAD picker and the
// one more that its last findnext reads, so that opening it reads the
// directory once, or twice when many stems overflow. Each batch after is
// twice the one before, so a search read to its end reads the directory a
// number of times that grows with the logarithm of its size (up to 262,144
// matches a batch), and keeps at most twice what was asked for.
constexpr size_t kFirstBatch = 151;
constexpr size_t kMostBatch = size_t(1) << 18;  // a place in the batch takes 19 bits of a Key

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

// The name's length when it is listed; 0 when not.
size_t match_length(DIR* dir, const dirent* ent, const std::string& suffix) {
    const char* name = ent->d_name;
    const size_t n = std::strlen(name);
    const size_t sn = suffix.size();
    if (n <= sn || strcasecmp(name + n - sn, suffix.c_str()) != 0) return 0;
    // A long name is listed under an alias, which must fit 12 characters.
    if (n > kDosName && kAliasBase + sn > kDosName) return 0;
    if (!carriable(name) || !regular_file(dir, ent)) return 0;
    return n;
}

bool is_long(const Search::Match& m) { return m.name.size() > kDosName; }

// Calls f(name, length) for each entry of the directory that match_length
// lets through; false when the directory could not be read to its end.
template <typename F>
bool each_match(int dirfd, const std::string& suffix, F f) {
    const int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* ent = ::readdir(dir);
        if (!ent) break;
        if (const size_t n = match_length(dir, ent, suffix)) f(ent->d_name, n);
    }
    const bool whole = errno == 0;
    ::closedir(dir);
    return whole;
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
        const size_t n = match_length(s.dir, ent, s.suffix);
        if (!n) continue;
        s.found.push_back({ent->d_name, ""});
        Key key;
        std::uint32_t number;
        if (!s.batch && n <= kDosName && alias_like(ent->d_name, n - s.suffix.size(), key, number))
            s.streamed_real.emplace_back(key, number);
        return true;
    }
    return false;
}

// Reads the rest of the search's own reading, from `at` where telldir put
// it, through f, then puts the reading back there.
template <typename F>
bool read_rest(Search& s, long at, F f) {
    if (!s.dir) return true;
    for (;;) {
        errno = 0;
        const dirent* ent = ::readdir(s.dir);
        if (!ent) break;
        if (const size_t n = match_length(s.dir, ent, s.suffix)) f(ent->d_name, n);
    }
    const bool whole = errno == 0;
    ::seekdir(s.dir, at);
    return whole;
}

// Gives aliases to the long names of s.found (aliases.h); false when the
// directory could not be read through. The first batch of a search follows
// its own reading, which has seen only short names before it, to the end; a
// later one reads the directory from its start.
bool give_aliases(Search& s, bool first) {
    // A reading that cannot say where it is is read again from the start.
    const long resume = first && s.dir ? ::telldir(s.dir) : 0;
    first = first && resume >= 0;
    std::vector<BatchAliases::Name> batch;
    for (Search::Match& m : s.found)
        if (is_long(m)) batch.push_back({&m.name, m.alias});
    BatchAliases aliases(std::move(batch), s.suffix.size());
    if (!aliases.ready()) return false;

    const auto count = [&](const char* name, size_t n) { aliases.count(name, n); };
    if (first) {
        aliases.count_real(std::move(s.streamed_real));
        for (const Search::Match& m : s.found)
            if (!is_long(m)) count(m.name.c_str(), m.name.size());
        if (!read_rest(s, resume, count)) return false;
    } else if (!each_match(s.dirfd, s.suffix, count)) {
        return false;
    }
    s.streamed_real = {};
    if (aliases.needs_recount() &&
        !each_match(s.dirfd, s.suffix, [&](const char* name, size_t n) { aliases.recount(name, n); }))
        return false;
    aliases.give();
    return true;
}

void end_search(Search& s) {
    if (s.dir) ::closedir(s.dir);
    s.dir = nullptr;
    s.found.clear();
    s.next = 0;
}

// Matches are read only as far as they are asked for, until a long name:
// its alias depends on every name of the directory, so the batch it begins
// is read ahead and aliased.
int next_match(ffblk* blk) {
    Search& s = *blk->ff_search;
    for (;;) {
        if (s.next == s.found.size()) {
            s.found.clear();
            s.next = 0;
            s.aliased = false;
            if (!read_match(s)) break;
        }
        const size_t i = s.next++;
        if (is_long(s.found[i]) && !s.aliased) {
            const bool first = !s.batch;
            s.batch = first ? kFirstBatch : std::min(2 * s.batch, kMostBatch);
            while (s.found.size() < i + s.batch && read_match(s)) {}
            s.aliased = true;
            if (!give_aliases(s, first)) {
                end_search(s);
                break;
            }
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
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
    if (!dir) {
        if (own >= 0) ::close(own);
        ::close(fd);
        return -1;
    }
    blk->ff_search = new Search{fd, dir, suffix, {}, 0, false, 0, {}};
    return next_match(blk);
}

int findnext(ffblk* blk) {
    if (!blk->ff_search) return -1;
    return next_match(blk);
}

void findclose(ffblk* blk) {
    if (!blk->ff_search) return;
    end_search(*blk->ff_search);
    ::close(blk->ff_search->dirfd);
    delete blk->ff_search;
    blk->ff_search = nullptr;
}

}  // namespace lanzor::dos
