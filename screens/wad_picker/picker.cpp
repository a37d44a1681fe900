/*
 * Holds the one picker and hands out its slots, numbered from 1.
 */
#include "picker.h"

namespace lanzor {

Picker picker;

char* slot(int k) { return (k >= 1 && k <= kSlots) ? picker.files[k - 1] : nullptr; }

}  // namespace lanzor
