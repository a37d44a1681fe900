#include "console/dos/aliases.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lanzor::dos {

namespace {

constexpr size_t kStem = 6;
constexpr int kMaxDigits = 7;  // "~1234567" fills the 8

constexpr size_t kSketch = size_t(1) << 17;
constexpr unsigned kOverflowing = 10;  // a stem's names and real names on its 1-digit aliases
// Stems counted name by name in the first pass, as many as fit this much
// memory; a directory of more gets a second pass for those that may overflow.
constexpr size_t kExactBytes = 256 * 1024;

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

size_t sketch_slot(Key k) { return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 47); }

// The spaces as the names reach them, each handing out its free numbers in
// rising order: those of its digits less the real names'.
class Numbering {
public:
    explicit Numbering(const RealNames& real) : real_(real) {}

    // n names of one stem arrive; the space of the last one's alias, and the
    // place of its number there; 0 when no space has room left.
    Key arrive(Key k, std::uint32_t n, std::uint32_t& place) {
        for (;;) {
            Space& sp = space(k);
            const std::uint32_t take = std::min(n, sp.size - sp.given);
            place = sp.given + take - 1;
            sp.given += take;
            n -= take;
            if (n == 0) return k;
            if (digits_of(k) == kMaxDigits) return 0;
            k = next_space(k);
        }
    }

    // The place-th free number of the space, past the real names' ones.
    std::uint32_t number(Key k, std::uint32_t place) const {
        std::uint32_t n = lowest(digits_of(k)) + place;
        for (auto r = std::lower_bound(real_.begin(), real_.end(), std::make_pair(k, 0u));
             r != real_.end() && r->first == k && r->second <= n; ++r)
            ++n;
        return n;
    }

private:
    struct Space {
        std::uint32_t given = 0;  // numbers handed out so far
        std::uint32_t size = 0;   // free numbers
    };

    Space& space(Key k) {
        auto [it, fresh] = spaces_.try_emplace(k);
        if (fresh) {
            const auto first = std::lower_bound(real_.begin(), real_.end(), std::make_pair(k, 0u));
            const auto end = std::lower_bound(first, real_.end(), std::make_pair(k + 1, 0u));
            it->second.size = 9 * lowest(digits_of(k)) - static_cast<std::uint32_t>(end - first);
        }
        return it->second;
    }

    const RealNames& real_;  // sorted, each once
    std::unordered_map<Key, Space> spaces_;
};

// The alias of a long name under a number of its space.
std::string alias_text(const std::string& name, size_t ext_at, std::uint32_t number) {
    const std::string tail = "~" + std::to_string(number);
    return stem_of(name.c_str(), ext_at).substr(0, kAliasBase - tail.size()) + tail + (name.c_str() + ext_at);
}

}  // namespace

bool alias_like(const char* name, size_t ext_at, Key& key, std::uint32_t& number) {
    size_t t = ext_at;
    while (t > 0 && std::isdigit(static_cast<unsigned char>(name[t - 1]))) --t;
    const size_t digits = ext_at - t;
    if (digits == 0 || digits > kMaxDigits || name[t] == '0' || t == 0 || name[t - 1] != '~') return false;
    const size_t len = t - 1;
    if (len > kAliasBase - 1 - digits || std::memchr(name, '.', len)) return false;
    key = space_key(name, len, static_cast<int>(digits));
    number = static_cast<std::uint32_t>(std::strtoul(name + t, nullptr, 10));
    return true;
}

BatchAliases::BatchAliases(std::vector<Name> batch, size_t suffix_length)
    : batch_(std::move(batch)),
      suffix_length_(suffix_length),
      room_(kExactBytes / sizeof(std::uint32_t) / batch_.size()),
      sketch_(static_cast<unsigned char*>(std::calloc(kSketch, 1)), &std::free) {
    std::sort(batch_.begin(), batch_.end(), [](const Name& a, const Name& b) { return *a.name < *b.name; });
    for (const Name& m : batch_)
        batch_stems_.insert(stem_key(m.name->c_str(), m.name->size() - suffix_length_));
    rows_.reserve(room_ * batch_.size());
    for (const Key stem : batch_stems_) row_of(stem);
}

// The bucket a name not of the batch is counted in; batch_.size() for a
// name of the batch, which has its own turn, or one after the last, which
// matters to none.
size_t BatchAliases::bucket_of(const char* name) const {
    const auto at = std::lower_bound(batch_.begin(), batch_.end(), name, [](const Name& m, const char* v) {
        return std::strcmp(m.name->c_str(), v) < 0;
    });
    return at != batch_.end() && *at->name == name ? batch_.size() : size_t(at - batch_.begin());
}

// A stem's row of counts, given one while there is room; nullptr after.
std::uint32_t* BatchAliases::row_of(Key stem) {
    auto it = exact_.find(stem);
    if (it == exact_.end()) {
        if (exact_.size() == room_) return nullptr;
        it = exact_.emplace(stem, static_cast<std::uint32_t>(exact_.size())).first;
        rows_.resize(rows_.size() + batch_.size());
    }
    return rows_.data() + size_t(it->second) * batch_.size();
}

void BatchAliases::tally(Key k) {
    unsigned char& c = sketch_.get()[sketch_slot(k)];
    if (c < kOverflowing) ++c;
    may_overflow_ = may_overflow_ || c == kOverflowing;
}

void BatchAliases::count_real(RealNames&& real) {
    real_ = std::move(real);
    for (const auto& [space, n] : real_)
        if (digits_of(space) == 1) tally(space);
}

void BatchAliases::count(const char* name, size_t n) {
    if (n <= kDosName) {
        Key key;
        std::uint32_t number;
        if (alias_like(name, n - suffix_length_, key, number)) {
            real_.emplace_back(key, number);
            if (digits_of(key) == 1) tally(key);
        }
        return;
    }
    const size_t b = bucket_of(name);
    if (b == batch_.size()) return;
    const Key stem = stem_key(name, n - suffix_length_);
    if (std::uint32_t* row = row_of(stem)) ++row[b];
    else if (batch_stems_.count(stem)) ++scattered_[in_bucket(stem, b)];
    else tally(stem);
}

void BatchAliases::recount(const char* name, size_t n) {
    if (n <= kDosName) return;
    const Key stem = stem_key(name, n - suffix_length_);
    if (sketch_.get()[sketch_slot(stem)] < kOverflowing || exact_.count(stem) || batch_stems_.count(stem))
        return;
    if (const size_t b = bucket_of(name); b != batch_.size()) ++scattered_[in_bucket(stem, b)];
}

// The counts, freed as they are read, as (stem and bucket, names) by bucket,
// then stem.
RealNames BatchAliases::arrivals() {
    RealNames out(scattered_.begin(), scattered_.end());
    scattered_ = {};
    for (const auto& [stem, row] : exact_)
        for (size_t b = 0; b < batch_.size(); ++b)
            if (const std::uint32_t n = rows_[size_t(row) * batch_.size() + b])
                out.emplace_back(in_bucket(stem, b), n);
    exact_ = {};
    rows_ = {};
    std::sort(out.begin(), out.end());
    return out;
}

void BatchAliases::give() {
    sketch_.reset();
    std::sort(real_.begin(), real_.end());
    real_.erase(std::unique(real_.begin(), real_.end()), real_.end());
    const RealNames arrived = arrivals();
    Numbering numbering(real_);
    size_t at = 0;
    for (size_t b = 0; b < batch_.size(); ++b) {
        std::uint32_t place;
        // The names of other stems sorted before this one take their numbers first.
        for (; at < arrived.size() && bucket_of_key(arrived[at].first) == b; ++at)
            numbering.arrive(stem_of_key(arrived[at].first), arrived[at].second, place);
        const Name& m = batch_[b];
        const size_t ext_at = m.name->size() - suffix_length_;
        const Key k = numbering.arrive(stem_key(m.name->c_str(), ext_at), 1, place);
        if (!k) continue;  // alias stays "": the name is not listed
        std::strcpy(m.alias, alias_text(*m.name, ext_at, numbering.number(k, place)).c_str());
    }
}

}  // namespace lanzor::dos
