#pragma once

#include <ctime>

namespace lanzor {

// Milliseconds on the monotonic clock. Async-signal-safe, so the exit paths
// may use it for their deadlines.
inline long now_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

}  // namespace lanzor
