/*
 * Keeps the picker's single state and finds its name buffers by number.
 */
#include "picker.h"

namespace lanzor {

Picker picker;

char* slot(int k) {
    char* const slots[10] = {picker.file1, picker.file2, picker.file3, picker.file4,
                             picker.file5, picker.file6, picker.file7, picker.file8,
                             picker.file9, picker.file10};
    // 0 and 11 give nullptr; 10 gives file10.
    return (k >= 1 && k <= 10) ? slots[k - 1] : nullptr;
}

}  // namespace lanzor
