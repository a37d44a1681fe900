/*
 * Holds the one set of menu choices and finds the buffer that a digit field's text is kept in.
 */
#include "choices.h"

namespace lanzor {

Choices choices;

char* field_buffer(Field field) {
    switch (field) {
        case Field::turbo: return choices.turbo;
        case Field::warp: return choices.warp;
        case Field::saved: return choices.saved;
        case Field::port: return choices.port;
        case Field::dial: return choices.dial;
        default: return nullptr;
    }
}

}  // namespace lanzor
