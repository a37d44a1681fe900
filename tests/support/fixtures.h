#pragma once
// Test helpers: read the screen model like the screen, start from a fresh
// program state, work in a scratch directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/headless/headless.h"
#include "console/screen/conio.h"
#include "console/screen/console.h"
#include "support/scoped_env.h"

namespace lanzor::test {

// Row y (1-25) of the model as UTF-8 text, trailing blanks kept.
std::string row_text(int y);
// Columns x1..x2 of row y as UTF-8 text.
std::string text_at(int x1, int x2, int y);
const Cell& cell(int x, int y);
inline int fg(int x, int y) { return fg_of(cell(x, y).attr); }
inline int bg(int x, int y) { return bg_of(cell(x, y).attr); }
// The CP437 byte of a one-glyph UTF-8 string, e.g. glyph("█") == 0xDB.
int glyph(const std::string& utf8);

// n copies of `piece` end to end: a run of one glyph, or one key pressed n
// times over.
template <typename Run>
Run times(int n, const Run& piece) {
    Run out;
    for (int k = 0; k < n; ++k) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// Every test starts here: program state reset, a headless console attached.
class Fresh : public ::testing::Test {
protected:
    Fresh();
    ~Fresh() override;
    Headless keys;
};

// COMSPEC unset, PATH plain (/usr/bin:/bin) and no piece directory for the
// holder's lifetime, so the command processor is /bin/sh and no real doom is
// found; all three are put back afterwards.
class PlainCommandEnv {
public:
    PlainCommandEnv();
    ~PlainCommandEnv();
    PlainCommandEnv(const PlainCommandEnv&) = delete;
    PlainCommandEnv& operator=(const PlainCommandEnv&) = delete;

private:
    ScopedEnv comspec_{"COMSPEC", nullptr};
    ScopedEnv path_{"PATH", "/usr/bin:/bin"};
    std::string old_pieces_;
};

// A temporary directory made current for the test's lifetime.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }
    void write(const std::string& name, const std::string& content, bool executable = false) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path dir_;
    std::filesystem::path old_;
};

}  // namespace lanzor::test
