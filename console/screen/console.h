#pragma once
// The run's one console, inside the console library and for its tests: the
// layers above reach it only through conio's calls.
#include "console/screen/backend.h"
#include "console/screen/screen.h"

namespace lanzor {

struct Console {
    Screen screen;
    Backend* backend = nullptr;
};

Console& console();

}  // namespace lanzor
