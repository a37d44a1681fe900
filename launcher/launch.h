#pragma once
// The launch builder's buffers: one instance for the run. A test starts from
// a fresh state by assigning a default-made one.

namespace lanzor {

struct Launch {
    // Room for the longest text the builder can make (begindoom.cpp checks it
    // when it is compiled): every option at once, since the builder does not
    // keep to the groups, and ten names of the longest a file name can be.
    char doomparms[2816] = {};
    char modem[48] = {};
    char num[8] = {};
};

extern Launch launch;

}  // namespace lanzor
