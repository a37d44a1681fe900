#pragma once
// Keys as the user types them: a list of terminal reads, each after the Esc
// timeout of the one before, with names for the keys whose bytes do not say
// what they are. A test about when bytes arrive gives their times with
// Headless::type_at instead.
#include <string>
#include <vector>

#include "console/headless/headless.h"

namespace lanzor::test {

// As an xterm sends them.
inline const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
inline const std::string kEnter = "\r", kEsc = "\x1b", kBackspace = "\x7f";
inline const std::string kF1 = "\x1bOP", kF10 = "\x1b[21~", kPgDn = "\x1b[6~";
// With modifiers, in xterm's forms; Alt sends Esc first.
inline const std::string kShiftUp = "\x1b[1;2A", kShiftF6 = "\x1b[17;2~", kAltF7 = "\x1b[18;3~";

// One read per element.
struct Keys : std::vector<std::string> {
    using vector::vector;
};

inline Keys operator+(Keys first, const Keys& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

inline void type(Headless& h, const Keys& keys) {
    for (const std::string& read : keys) h.type(read);
}

}  // namespace lanzor::test
