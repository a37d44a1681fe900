#pragma once
// The launch builder: what a launch writes, from the program's state alone.
// Nothing here touches a file or the screen; begindoom writes the bytes.
#include <string_view>

#include "model/program.h"

namespace lanzor {

// The launch buffers as the choices make them: doomparms, the response
// file's bytes; modem, the serial batch file's, made whether or not a serial
// mode is chosen; num, the Dial number on it.
Launch build_launch(const Program& p);

// Whether a serial mode is chosen: the batch file is then written and run,
// in place of DOOM itself.
bool serial_play(const Program& p);

// Whether text is a response file, or a serial batch file's line, that
// build_launch makes from some choices: the menu's, with every digit field
// complete, and WAD names that a slot holds.
bool could_have_built_doomparms(std::string_view text);
bool could_have_built_modem(std::string_view text);

}  // namespace lanzor
