#include "console/dos/drive.h"

#include <unistd.h>

#include <cstddef>

namespace lanzor::dos {

// One file system, no drive letters: it is always drive C.
int getdisk() { return 2; }

char* getcwd(char* buf, int n) {
    if (n <= 0) return nullptr;
    return ::getcwd(buf, static_cast<size_t>(n));
}

}  // namespace lanzor::dos
