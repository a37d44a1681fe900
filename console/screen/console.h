#pragma once
// The run's one console, inside the console library and for its tests: the
// layers above reach it only through conio's calls.
#include "backend.h"
#include "screen.h"

namespace lanzor {

struct Console {
    Screen screen;
    Backend* backend = nullptr;
};

Console& console();

}  // namespace lanzor
