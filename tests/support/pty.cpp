/*
 * Runs a program as the child of a forked pseudo-terminal and talks to it through the non-blocking
 * master end. Reads gather in output, which is stripped of CSI sequences and searched afresh after
 * each read, so text split between reads or broken by colour changes is still found. Waits for
 * text or for the program's end are bounded by a steady-clock deadline.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace lanzor::test {

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& dir, int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    // Built before the fork, so the child only has to change directory and exec. The pointers
    // borrow the strings of argv and env, and each array ends in the null execve needs.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProgram::~PtyProgram() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

bool repeats_utf8(const std::string& bytes) {
    for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        const size_t end = bytes.find_first_not_of("0123456789", at + 2);
        // In "─\x1b[40b" the escape is at 3, the byte before it has its high bit set and the
        // digits end at 7 on the b: a repeat. Without digits end is at + 2, and it is not counted.
        if (at > 0 && (bytes[at - 1] & 0x80) && end != std::string::npos && end > at + 2 && bytes[end] == 'b')
            return true;
    }
    return false;
}

std::string without_sequences(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            // Stops on the sequence's final byte, which the for loop's ++i then skips; a sequence
            // cut short at the end is dropped.
            i += 2;
            while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) ++i;
            continue;
        }
        text += bytes[i];
    }
    return text;
}

bool PtyProgram::read_until(std::string_view text, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (without_sequences(output).find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{master_, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        // Once the program's side is closed, Linux fails this read with EIO, which returns false
        // before the limit.
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) output.append(buf, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    }
    return true;
}

void PtyProgram::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
        else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
}

void PtyProgram::resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends the SIGWINCH
}

bool PtyProgram::wait(std::chrono::milliseconds limit, int* status) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t r = ::waitpid(pid_, status, WNOHANG);
        if (r == pid_) {
            // The pid may now be given to another process, so the destructor must not signal it.
            reaped_ = true;
            return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace lanzor::test
