#pragma once

namespace lanzor {

// "Play DooM With These Options? Y/N:" in a box over the middle of the
// screen; waits for Y or N (either case, every other code ignored) and says
// whether it was Y. What was under the box is the caller's to put back.
bool ask_to_play();

}  // namespace lanzor
