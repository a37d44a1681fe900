#pragma once

namespace lanzor {

class Screen;

// Where the screen model is shown and keys come from: the real terminal, or a
// scripted headless stand-in for tests. The conio layer calls present() before
// every wait, so a screen drawn in many calls is sent once, and not while a
// key is ready, so keys typed ahead are acted on without drawing between.
class Backend {
public:
    virtual ~Backend() = default;

    // Show the model (only what changed since the last present).
    virtual void present(const Screen& screen) = 0;
    // A key is waiting (kbhit). Reads nothing the program can see. A key
    // pressed that has no DOS code counts too: read_key() then gives it as
    // 0 and 0, so the getch after a kbhit never waits; elsewhere such a key
    // gives nothing.
    virtual bool key_waiting() = 0;
    // A key is decoded already: read_key() gives it without waiting or
    // reading the terminal. Touches nothing, so it costs nothing to ask.
    virtual bool key_ready() = 0;
    // The next DOS key code, 0-255, waiting as long as it takes. An extended
    // key gives 0 and then its scan code on the next call.
    virtual int read_key() = 0;
    // Sleeps ms milliseconds without using the processor.
    virtual void sleep_ms(int ms) = 0;
    // Sleeps up to ms milliseconds, and less once a key is waiting; true
    // when one is. Like key_waiting(), reads nothing the program can see.
    virtual bool wait_key(int ms) = 0;
    // Hands the terminal to a child program in its normal mode, and takes it
    // back afterwards; the next present() repaints everything.
    virtual void release_terminal() = 0;
    virtual void reclaim_terminal() = 0;
    // While the terminal is still handed back: shows message on a line of its
    // own below what the child printed and waits for Enter (or Ctrl-C, as at
    // a game; other keys are dropped unseen), so that output (the shell's
    // "not found", the game's error) is read before the menu covers it.
    virtual void pause_after_child(const char* message) = 0;
    // Ends the program with the terminal restored; the platform has removed
    // its files already.
    [[noreturn]] virtual void terminate(int status) = 0;
    // Ends the program the way signal sig would, the same way.
    [[noreturn]] virtual void terminate_by_signal(int sig) = 0;
};

}  // namespace lanzor
