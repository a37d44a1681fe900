#pragma once
// The part of xterm a program on a bare pseudo-terminal may ask for: where
// the cursor stands. Needs no test framework, so the benchmarks share it.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

namespace lanzor::test {

// Where xterm's cursor stands after the bytes it was sent, as far as a
// cursor position report (CPR) tells: the moves, CR, BS, LF, glyphs (a UTF-8
// one is one cell) and xterm's REP, which repeats any glyph. Strings (OSC,
// DCS, ...) are passed over.
class CursorTracker {
public:
    CursorTracker(int cols, int rows) : cols_(cols), rows_(rows) {}
    void resize(int cols, int rows) {
        cols_ = cols;
        rows_ = rows;
        col_ = std::min(col_, cols);
        row_ = std::min(row_, rows);
    }

    // Feeds bytes; each CPR request met is answered through reply.
    void feed(std::string_view bytes, const std::function<void(const std::string&)>& reply) {
        for (const char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            switch (state_) {
                case State::ground:
                    if (c == 0x1b) state_ = State::esc;
                    else if (c == '\r') col_ = 1;
                    else if (c == '\b') col_ = std::max(1, col_ - 1);
                    else if (c == '\n') row_ = std::min(rows_, row_ + 1);
                    else if (c >= 0x20 && (c < 0x80 || c >= 0xc0)) advance(1);
                    break;
                case State::esc:
                    if (c == '[') {
                        state_ = State::csi;
                        params_.clear();
                    } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
                        state_ = State::string;
                    } else {
                        state_ = c == '(' || c == ')' ? State::charset : State::ground;
                    }
                    break;
                case State::charset: state_ = State::ground; break;
                case State::csi:
                    if (c >= 0x40 && c <= 0x7e) {
                        csi(static_cast<char>(c), reply);
                        state_ = State::ground;
                    } else {
                        params_ += static_cast<char>(c);
                    }
                    break;
                case State::string:
                    if (c == 0x07) state_ = State::ground;
                    else if (c == 0x1b) state_ = State::string_esc;
                    break;
                case State::string_esc: state_ = c == '\\' ? State::ground : State::string; break;
            }
        }
    }

private:
    enum class State { ground, esc, charset, csi, string, string_esc };

    void advance(int n) { col_ = std::min(cols_, col_ + n); }
    // Parameter i of the sequence, or otherwise where it is absent or 0.
    int param(size_t i, int otherwise) const {
        size_t from = 0;
        for (size_t k = 0; k < i; ++k) {
            from = params_.find(';', from);
            if (from == std::string::npos) return otherwise;
            ++from;
        }
        const int v = std::atoi(params_.c_str() + from);
        return v > 0 ? v : otherwise;
    }
    void csi(char f, const std::function<void(const std::string&)>& reply) {
        if (!params_.empty() && (params_[0] == '?' || params_[0] == '>')) return;
        switch (f) {
            // clang-format off
            case 'H': case 'f': row_ = std::min(rows_, param(0, 1)); col_ = std::min(cols_, param(1, 1)); break;
            // clang-format on
            case 'A': row_ = std::max(1, row_ - param(0, 1)); break;
            case 'B': row_ = std::min(rows_, row_ + param(0, 1)); break;
            case 'C': advance(param(0, 1)); break;
            case 'D': col_ = std::max(1, col_ - param(0, 1)); break;
            case 'G': col_ = std::min(cols_, param(0, 1)); break;
            case 'd': row_ = std::min(rows_, param(0, 1)); break;
            case 'b': advance(param(0, 1)); break;
            case 'n':
                if (param(0, 0) == 6)
                    reply("\x1b[" + std::to_string(row_) + ";" + std::to_string(col_) + "R");
                break;
            default: break;
        }
    }

    int cols_, rows_;
    int row_ = 1, col_ = 1;
    State state_ = State::ground;
    std::string params_;
};

}  // namespace lanzor::test
