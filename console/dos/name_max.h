#pragma once
// A header of its own (target lanzor_name_max), so that a library holding
// file names, such as the WAD picker's slots, needs no console to size them.

namespace lanzor {

constexpr int kNameMax = 255;  // the longest file name, in bytes (NAME_MAX)

}  // namespace lanzor
