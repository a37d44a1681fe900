#pragma once
// The game's own terminal: a pseudo-terminal Lanzor makes, a monitor that
// leads its session, and the relay between it and the user's terminal. What
// the game leaves behind holds that terminal, never the user's, and loses it
// when Lanzor closes it after the game.
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace lanzor::dos::fence {

// Whether fd is a Linux virtual terminal (KDGKBMODE works). There the game
// keeps the user's terminal: SDL's console backend mutes the keyboard only
// where it finds one.
bool is_virtual_console(int fd);

// A new pseudo-terminal with the modes and size of the user's terminal on
// standard input. False, with errno, when none can be had.
struct Pty {
    int master = -1;
    char slave[64] = {};
};
bool open_pty(Pty* pty);

// The forked monitor: leads the pty's session, runs argv in a process group
// of its own in the pty's foreground, and reports {game pid, exec errno} on
// report_fd. A stop of the game stops the monitor (SIGSTOP), and its SIGCONT
// continues the game; the monitor ends as the game's leader ends.
[[noreturn]] void run_monitor(const Pty& pty, const char* const argv[], char* const envp[], int report_fd,
                              void (*exec_game)(const char* const argv[], char* const envp[], int report_fd,
                                                pid_t monitor));

// The relay between the user's terminal (standard input and output) and the
// pty's master. Writes to the user's terminal go through a non-blocking
// description of Lanzor's own, so a terminal that stalls never holds it.
class Relay {
public:
    explicit Relay(int master);
    ~Relay();  // the master closed: what still holds the pty is hung up
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // The user's terminal in the relay's mode (raw, no signals: the pty
    // makes them), only from its foreground; and back to the modes it had.
    void take();
    void give_back();
    const struct termios& user_modes() const { return user_; }
    const struct termios& raw_modes() const { return raw_; }

    // One wait, in the signal mask waiting, for keys, the game's output or
    // room on the terminal, and what is ready moved on.
    void pump(const sigset_t& waiting);
    // Once the game is reaped: what it wrote and is still unread goes out,
    // without waiting for more (a leftover may hold the pty for good), until
    // stop is set.
    void drain(const sigset_t& waiting, const volatile sig_atomic_t& stop);

private:
    void make_raw();
    void copy_size();
    void read_master();
    bool flush_once();

    int master_;
    int out_;  // Lanzor's own description of the user's terminal, or 1
    bool own_out_ = false;
    bool master_open_ = true;
    bool user_open_ = true;
    bool taken_ = false;
    struct termios user_ {};
    struct termios raw_ {};
    struct sigaction old_winch_ {};
    sigset_t old_mask_;
    static constexpr size_t kIn = 4096, kOut = 65536;
    char in_[kIn];
    size_t in_len_ = 0;
    char out_buf_[kOut];
    size_t out_at_ = 0, out_len_ = 0;
};

}  // namespace lanzor::dos::fence
