#pragma once
// The real program on a pseudo-terminal of its own, for what only a real
// terminal shows: modes, signals, a terminal that stops reading.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace lanzor::test {

// What was written, without its CSI sequences: text drawn in several colours
// reads as the words it is.
std::string without_sequences(const std::string& bytes);

// Whether bytes hold a UTF-8 glyph followed at once by a repeat (CSI n b),
// which tmux would not carry out.
bool repeats_utf8(const std::string& bytes);

class PtyProgram {
public:
    // Starts argv in dir with exactly env, on a cols x rows terminal.
    PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& dir, int cols = 80, int rows = 25);
    ~PtyProgram();  // a program still running is killed
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    pid_t pid() const { return pid_; }
    int master() const { return master_; }

    // Reads what the program writes until `text` has appeared in all of it,
    // escape sequences left out.
    bool read_until(std::string_view text, std::chrono::milliseconds limit);
    void send(std::string_view bytes);
    void resize(int cols, int rows);
    // Waits for the program to end and gives its wait status; false while it
    // still runs after limit.
    bool wait(std::chrono::milliseconds limit, int* status);

    std::string output;  // everything read so far

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool reaped_ = false;
};

}  // namespace lanzor::test
