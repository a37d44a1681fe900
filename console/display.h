#pragma once
// What the platform layer shows the screen through before a message, hands
// the terminal to a child through and ends the program through: the run's
// backend and the screen model it shows. attach() gives them and detach()
// takes the backend away; without one the platform does only the system's
// part.

namespace lanzor {

class Backend;
class Screen;

struct Display {
    Backend* backend = nullptr;
    const Screen* screen = nullptr;
};

void use_display(Display display);
const Display& display();

}  // namespace lanzor
