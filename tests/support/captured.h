#pragma once
// What is written to a standard stream (STDOUT_FILENO or STDERR_FILENO) for
// the holder's lifetime, by the program or by a child it runs: the descriptor
// itself goes to a file of its own, which cannot fill up as a pipe would.
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace lanzor::test {

class Captured {
public:
    explicit Captured(int fd) : fd_(fd), file_(std::tmpfile()) {
        std::fflush(nullptr);  // what was written before is not ours
        saved_ = file_ ? ::dup(fd_) : -1;
        if (saved_ < 0 || ::dup2(::fileno(file_), fd_) < 0) {
            if (saved_ >= 0) ::close(saved_);
            if (file_) std::fclose(file_);
            throw std::runtime_error("cannot capture a standard stream");
        }
    }
    ~Captured() {
        stop();
        std::fclose(file_);
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    // Puts the stream back and gives what was written to it.
    std::string text() {
        stop();
        std::string out;
        std::rewind(file_);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) out.append(buf, n);
        return out;
    }

private:
    void stop() {
        if (saved_ < 0) return;
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }

    int fd_;
    std::FILE* file_;
    int saved_ = -1;
};

}  // namespace lanzor::test
