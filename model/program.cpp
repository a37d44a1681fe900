/*
 * Holds the run's one state object and maps each digit field to its buffer.
 */
#include "model/program.h"

#include <utility>

namespace lanzor {

Program program;

const char* Program::field(Field f) const {
    switch (f) {
        case Field::turbo: return turbo;
        case Field::warp: return warp;
        case Field::saved: return saved;
        case Field::port: return port;
        case Field::dial: return dial;
        default: return nullptr;
    }
}

// Without as_const this would pick itself and recurse without end.
char* Program::field(Field f) { return const_cast<char*>(std::as_const(*this).field(f)); }

}  // namespace lanzor
