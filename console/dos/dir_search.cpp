#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dir_search.h"

namespace lanzor::dos {

// One search: the directory read on in its own order, and the matches read
// ahead of what findnext has returned: one at a time until a long name,
// then a batch that is given its aliases together.
struct Search {
    struct Match {
        std::string name;   // as on disk
        char alias[13];     // for a name over 12 characters; "" when none is left
    };
    int dirfd = -1;         // the directory itself, for the passes that alias a batch
    DIR* dir = nullptr;     // the search's own reading, in the directory's order
    std::string suffix;     // ".wad" of "*.wad"
    std::vector<Match> found;
    size_t next = 0;        // the match findnext returns
    bool aliased = false;   // found's long names have their aliases
    size_t batch = 0;       // the size of the last batch; 0 before the first
    // The spaces and numbers of the short names that look like aliases, read
    // before the first batch.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> streamed_real;
};

namespace {

constexpr size_t kDosName = 12;  // 8 + "." + 3
constexpr size_t kAliasBase = 8;
constexpr size_t kStem = 6;
constexpr int kMaxDigits = 7;  // "~1234567" fills the 8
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

// DOS's short names: the first six characters of the name (dots left out),
// "~" and a number, then the extension; from ~10 on, fewer characters, so
// that the part before the extension stays 8. Numbers go in the sorted
// order of the long names, skipping any alias already taken (without regard
// to case) by a real short name or an earlier alias, so a directory gives
// the same aliases whatever order it lists its entries in.
//
// The aliases of d digits whose first characters fold to P are a space of
// their own. A long name takes the lowest free number of its 1-digit space,
// else of its 2-digit space, and so on; each space hands its numbers out in
// rising order to the names that reach it, in their sorted order, and passes
// on to the next the names that come after it is full. So an alias depends
// on how many names of each stem sort before it, and the names sorted
// between two long names of the batch can be counted without being kept.
// A stem counts for the others only once it overflows its nine 1-digit
// aliases. The first pass counts the batch's stems exactly, and as many
// others as there is room for; the rest only by a hash, and a second pass,
// when the hash cannot rule it out, counts those that may overflow.

// A space: the folded characters before the "~" (7 bits each, at most 6),
// their count and the digits. A stem is the key of its 1-digit space.
using Key = std::uint64_t;

Key space_key(const char* chars, size_t len, int digits) {
    Key k = 0;
    for (size_t i = 0; i < len; ++i)
        k |= Key(std::tolower(static_cast<unsigned char>(chars[i])) & 0x7F) << (7 * i);
    return k | Key(len) << 42 | Key(digits) << 45;
}

int digits_of(Key k) { return static_cast<int>(k >> 45 & 7); }

// The space the names go on to once k is full.
Key next_space(Key k) {
    const int d = digits_of(k) + 1;
    const size_t len = std::min<size_t>(k >> 42 & 7, kAliasBase - 1 - d);
    return (k & ((Key(1) << (7 * len)) - 1)) | Key(len) << 42 | Key(d) << 45;
}

// The stem of a long name: its first six characters, dots left out.
std::string stem_of(const char* name, size_t ext_at) {
    std::string stem;
    for (size_t i = 0; i < ext_at && stem.size() < kStem; ++i)
        if (name[i] != '.') stem += name[i];
    return stem;
}

Key stem_key(const char* name, size_t ext_at) {
    char stem[kStem];
    size_t len = 0;
    for (size_t i = 0; i < ext_at && len < kStem; ++i)
        if (name[i] != '.') stem[len++] = name[i];
    return space_key(stem, len, 1);
}

// A short name that an alias could be: its space and number; false for
// any other. The number has no leading zero, the characters no dot.
bool alias_like(const char* name, size_t ext_at, Key& key, std::uint32_t& number) {
    size_t t = ext_at;
    while (t > 0 && std::isdigit(static_cast<unsigned char>(name[t - 1]))) --t;
    const size_t digits = ext_at - t;
    if (digits == 0 || digits > kMaxDigits || name[t] == '0' || t == 0 || name[t - 1] != '~')
        return false;
    const size_t len = t - 1;
    if (len > kAliasBase - 1 - digits || std::memchr(name, '.', len)) return false;
    key = space_key(name, len, static_cast<int>(digits));
    number = static_cast<std::uint32_t>(std::strtoul(name + t, nullptr, 10));
    return true;
}

// A stem's names in one bucket, and back: a stem's digits are always 1.
constexpr Key kStemBits = (Key(1) << 45) - 1;
Key in_bucket(Key stem, size_t bucket) { return (stem & kStemBits) | Key(bucket) << 45; }
size_t bucket_of_key(Key k) { return static_cast<size_t>(k >> 45); }
Key stem_of_key(Key k) { return (k & kStemBits) | Key(1) << 45; }

std::uint32_t lowest(int digits) {
    std::uint32_t n = 1;
    for (int i = 1; i < digits; ++i) n *= 10;
    return n;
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

constexpr size_t kSketch = size_t(1) << 17;
constexpr unsigned kOverflowing = 10;  // a stem's names and real names on its 1-digit aliases
// Stems counted name by name in the first pass, as many as fit this much
// memory; a directory of more gets a second pass for those that may overflow.
constexpr size_t kExactBytes = 256 * 1024;

size_t sketch_slot(Key k) { return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 47); }

struct SpaceState {
    std::uint32_t given = 0;  // numbers handed out so far
    std::uint32_t size = 0;   // free numbers: those of its digits less the real names'
};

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

// Gives aliases to the long names of s.found; false when the directory
// could not be read through. The first batch of a search follows its own
// reading, which has seen only short names before it, to the end; a later
// one reads the directory from its start.
bool give_aliases(Search& s, bool first) {
    const size_t sn = s.suffix.size();
    // A reading that cannot say where it is is read again from the start.
    const long resume = first && s.dir ? ::telldir(s.dir) : 0;
    first = first && resume >= 0;
    // The batch's long names in sorted order: bucket b holds the names that
    // sort after batch[b - 1] and before batch[b]. Those after the last
    // matter to none.
    std::vector<Search::Match*> batch;
    for (Search::Match& m : s.found)
        if (is_long(m)) batch.push_back(&m);
    std::sort(batch.begin(), batch.end(),
              [](const Search::Match* a, const Search::Match* b) { return a->name < b->name; });
    const size_t buckets = batch.size();

    // Stems counted exactly, by bucket: the batch's own always, the others
    // while there is room for a row of counts; the rest only by the sketch.
    // A batch stem with no row of its own counts in `scattered`, as do, in
    // the second pass, the stems the sketch cannot clear.
    std::unordered_set<Key> batch_stems;
    for (const Search::Match* m : batch) batch_stems.insert(stem_key(m->name.c_str(), m->name.size() - sn));
    std::unordered_map<Key, std::uint32_t> exact;  // stem -> its row of counts
    std::vector<std::uint32_t> rows;
    std::unordered_map<Key, std::uint32_t> scattered;  // in_bucket -> names
    const size_t room = kExactBytes / sizeof(std::uint32_t) / buckets;
    rows.reserve(room * buckets);
    const auto row_of = [&](Key stem) -> std::uint32_t* {
        auto it = exact.find(stem);
        if (it == exact.end()) {
            if (exact.size() == room) return nullptr;
            it = exact.emplace(stem, static_cast<std::uint32_t>(exact.size())).first;
            rows.resize(rows.size() + buckets);
        }
        return rows.data() + size_t(it->second) * buckets;
    };
    for (const Key stem : batch_stems) row_of(stem);

    std::unique_ptr<unsigned char, decltype(&std::free)> sketch(
        static_cast<unsigned char*>(std::calloc(kSketch, 1)), &std::free);
    if (!sketch) return false;
    bool may_overflow = false;  // a stem not counted exactly may pass its nine
    const auto tally = [&](Key k) {
        unsigned char& c = sketch.get()[sketch_slot(k)];
        if (c < kOverflowing) ++c;
        may_overflow = may_overflow || c == kOverflowing;
    };
    const auto bucket_of = [&](const char* name) {
        const auto at = std::lower_bound(
            batch.begin(), batch.end(), name,
            [](const Search::Match* m, const char* v) { return std::strcmp(m->name.c_str(), v) < 0; });
        // A name of the batch is not counted: it has its own turn.
        return at != batch.end() && (*at)->name == name ? buckets : size_t(at - batch.begin());
    };

    std::vector<std::pair<Key, std::uint32_t>> real;  // real names' spaces and numbers
    Key key;
    std::uint32_t number;
    const auto count = [&](const char* name, size_t n) {
        if (n <= kDosName) {
            if (alias_like(name, n - sn, key, number)) {
                real.emplace_back(key, number);
                if (digits_of(key) == 1) tally(key);
            }
            return;
        }
        const size_t b = bucket_of(name);
        if (b == buckets) return;
        const Key stem = stem_key(name, n - sn);
        if (std::uint32_t* row = row_of(stem)) ++row[b];
        else if (batch_stems.count(stem)) ++scattered[in_bucket(stem, b)];
        else tally(stem);
    };
    if (first) {
        real.swap(s.streamed_real);
        for (const auto& [space, n] : real)
            if (digits_of(space) == 1) tally(space);
        for (const Search::Match& m : s.found)
            if (!is_long(m)) count(m.name.c_str(), m.name.size());
        if (!read_rest(s, resume, count)) return false;
    } else {
        s.streamed_real = {};
        if (!each_match(s.dirfd, s.suffix, count)) return false;
    }

    // The stems that never found room and may overflow: a second pass.
    if (may_overflow &&
        !each_match(s.dirfd, s.suffix, [&](const char* name, size_t n) {
            if (n <= kDosName) return;
            const Key stem = stem_key(name, n - sn);
            if (sketch.get()[sketch_slot(stem)] < kOverflowing || exact.count(stem) ||
                batch_stems.count(stem))
                return;
            if (const size_t b = bucket_of(name); b != buckets) ++scattered[in_bucket(stem, b)];
        }))
        return false;
    sketch.reset();
    std::sort(real.begin(), real.end());
    real.erase(std::unique(real.begin(), real.end()), real.end());

    std::vector<std::pair<Key, std::uint32_t>> arrivals(scattered.begin(), scattered.end());
    scattered = {};
    for (const auto& [stem, row] : exact)
        for (size_t b = 0; b < buckets; ++b)
            if (const std::uint32_t n = rows[size_t(row) * buckets + b]) arrivals.emplace_back(in_bucket(stem, b), n);
    exact = {};
    rows = {};
    std::sort(arrivals.begin(), arrivals.end());  // by bucket, then stem
    std::unordered_map<Key, SpaceState> spaces;
    const auto space = [&](Key k) -> SpaceState& {
        auto [it, fresh] = spaces.try_emplace(k);
        if (fresh) {
            const auto first_real = std::lower_bound(real.begin(), real.end(), std::make_pair(k, 0u));
            const auto end = std::lower_bound(first_real, real.end(), std::make_pair(k + 1, 0u));
            it->second.size = 9 * lowest(digits_of(k)) - static_cast<std::uint32_t>(end - first_real);
        }
        return it->second;
    };
    // n names of one stem arrive; the space of the last one's alias, and the
    // place of its number there; no space when none is left.
    const auto arrive = [&](Key k, std::uint32_t n, std::uint32_t& place) -> Key {
        for (;;) {
            SpaceState& sp = space(k);
            const std::uint32_t take = std::min(n, sp.size - sp.given);
            place = sp.given + take - 1;
            sp.given += take;
            n -= take;
            if (n == 0) return k;
            if (digits_of(k) == kMaxDigits) return 0;
            k = next_space(k);
        }
    };

    size_t at = 0;
    for (size_t b = 0; b < batch.size(); ++b) {
        std::uint32_t place;
        for (; at < arrivals.size() && bucket_of_key(arrivals[at].first) == b; ++at)
            arrive(stem_of_key(arrivals[at].first), arrivals[at].second, place);
        Search::Match& m = *batch[b];
        const size_t ext_at = m.name.size() - sn;
        const Key k = arrive(stem_key(m.name.c_str(), ext_at), 1, place);
        if (!k) continue;  // alias stays "": the name is not listed
        // The place-th free number of the space, past the real names' ones.
        std::uint32_t alias_number = lowest(digits_of(k)) + place;
        for (auto r = std::lower_bound(real.begin(), real.end(), std::make_pair(k, 0u));
             r != real.end() && r->first == k && r->second <= alias_number; ++r)
            ++alias_number;
        std::string number = "~";
        number += std::to_string(alias_number);
        std::string alias = stem_of(m.name.c_str(), ext_at).substr(0, kAliasBase - number.size());
        alias += number;
        alias += m.name.c_str() + ext_at;
        std::strcpy(m.alias, alias.c_str());
    }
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
            while (s.found.size() < i + s.batch && read_match(s)) {
            }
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
