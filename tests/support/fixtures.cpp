/*
 * Reads screen cells back as UTF-8 text and sets up state that a test borrows and must hand back.
 * Fresh pairs attach with detach, while the two holders save the old piece directory or working
 * directory first and restore it on destruction. Nested holders of one kind must therefore end in
 * reverse order.
 */
#include "support/fixtures.h"

#include <stdlib.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

#include "console/dos/platform.h"
#include "console/screen/cp437.h"
#include "model/program.h"

namespace lanzor::test {

std::string text_at(int x1, int x2, int y) {
    std::string out;
    for (int x = x1; x <= x2; ++x) out += cp437::to_utf8(cell(x, y).ch);
    return out;
}

std::string row_text(int y) { return text_at(1, kScreenWidth, y); }

const Cell& cell(int x, int y) { return console().screen.at(x, y); }

int glyph(const std::string& utf8) {
    for (int b = 0; b < 256; ++b)
        if (cp437::to_utf8(static_cast<std::uint8_t>(b)) == utf8) return b;
    ADD_FAILURE() << "no CP437 glyph for " << utf8;
    return -1;
}

Fresh::Fresh() {
    program = Program{};
    attach(keys);
}

// Runs before the member keys is destroyed, so the backend outlives its attachment.
Fresh::~Fresh() { detach(); }

PlainCommandEnv::PlainCommandEnv() : old_pieces_(dos::piece_directory()) { dos::set_piece_directory(""); }

PlainCommandEnv::~PlainCommandEnv() { dos::set_piece_directory(old_pieces_); }

ScratchDir::ScratchDir() {
    old_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "lanzor-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so templ must be a writable string.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Leaves the directory before deleting it; the error codes keep the destructor from throwing.
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(dir_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& content, bool executable) const {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    if (executable)
        std::filesystem::permissions(p, std::filesystem::perms::owner_all |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::group_exec);
}

std::string ScratchDir::read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool ScratchDir::exists(const std::string& name) const {
    std::error_code ec;
    // The link itself is examined, so a dangling symlink counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(dir_ / name, ec));
}

}  // namespace lanzor::test
