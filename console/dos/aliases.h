#pragma once
// The DOS aliases of a batch of long names, for the directory search
// (dir_search.cpp), which reads the directory and feeds the names it lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lanzor::dos {

constexpr size_t kDosName = 12;  // 8 + "." + 3
constexpr size_t kAliasBase = 8;

// A space of aliases: the folded characters before the "~" (7 bits each, at
// most 6), their count and the digits. A stem is the key of its 1-digit space.
using Key = std::uint64_t;
using RealNames = std::vector<std::pair<Key, std::uint32_t>>;  // spaces and numbers

// A short name that an alias could be: its space and number; false for
// any other. The number has no leading zero, the characters no dot.
bool alias_like(const char* name, size_t ext_at, Key& key, std::uint32_t& number);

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
//
// Its memory is bounded whatever the directory holds: the counts of a
// bounded number of stems a batch position, a fixed sketch, and the real
// names that look like aliases.
class BatchAliases {
public:
    struct Name {
        const std::string* name;  // as on disk, over 12 characters
        char* alias;              // 13 bytes; left "" when no number is left
    };
    BatchAliases(std::vector<Name> batch, size_t suffix_length);
    // False when the sketch could not be had.
    bool ready() const { return sketch_ != nullptr; }

    // The first pass. Real names that look like aliases, already read.
    void count_real(RealNames&& real);
    // Every other name the search lists; the batch's own are let through.
    void count(const char* name, size_t length);
    // Whether the sketch left stems that may overflow, which a second pass
    // over every listed name then counts.
    bool needs_recount() const { return may_overflow_; }
    void recount(const char* name, size_t length);

    // Hands the numbers out and writes the aliases. Once only, last.
    void give();

private:
    size_t bucket_of(const char* name) const;
    std::uint32_t* row_of(Key stem);
    void tally(Key k);
    RealNames arrivals();

    // In sorted order: bucket b holds the names between batch_[b - 1] and batch_[b].
    std::vector<Name> batch_;
    size_t suffix_length_;
    std::unordered_set<Key> batch_stems_;
    // Stems counted exactly, by bucket: the batch's own always, the others
    // while there is room for a row of counts; the rest only by the sketch.
    // A batch stem with no row of its own counts in `scattered_`, as do, in
    // the second pass, the stems the sketch cannot clear.
    std::unordered_map<Key, std::uint32_t> exact_;  // stem -> its row of counts
    std::vector<std::uint32_t> rows_;
    size_t room_;
    std::unordered_map<Key, std::uint32_t> scattered_;  // stem and bucket -> names
    std::unique_ptr<unsigned char, decltype(&std::free)> sketch_;
    bool may_overflow_ = false;  // a stem not counted exactly may pass its nine
    RealNames real_;
};

}  // namespace lanzor::dos
