#pragma once
#include <string>
#include <string_view>

#include "console/screen/cell.h"

namespace lanzor {

class Screen;

// What the terminal can show, learned once at start.
struct AnsiStyle {
    bool utf8 = true;              // glyphs as UTF-8, else ASCII stand-ins
    bool bold_for_bright = false;  // 8 colours only: bold is the bright half
    bool linux_console = false;    // cursor shape through ESC [ ? N c, not DECSCUSR
    // No colour at all: the distinctions the colours make are shown in one
    // attribute, SGR emphasis (7 reverse video, 1 bold, 0 none to be had).
    bool mono = false;
    int emphasis = 7;
    // The cursor blinks: a steady block would hide the mark under it, so
    // where it does not the block is an underline too.
    bool cursor_blinks = true;
    // What terminfo adds to a VT100's forms.
    bool bce = false;       // an erase fills with the current background, else the default one
    bool rep = false;       // CSI n b draws the ASCII glyph just drawn n times more
    bool rep_utf8 = false;  // ... and a UTF-8 one, as the terminal was seen to do
    bool ech = false;       // CSI n X erases n cells from the cursor
    // The one-step moves, the terminal's own where terminfo has them plain.
    std::string up = "\x1b[A", down = "\x1b[B", left = "\b", right = "\x1b[C";
};

// Brings an ANSI terminal from what it shows to what the screen model holds.
// Keeps a shadow of the terminal: its cells, cursor position, colours and
// cursor shape, each possibly unknown. Only what differs is sent, so an
// unchanged frame is no bytes at all. Pure: it returns bytes, the caller
// writes them.
//
// Invariant: wherever the shadow is known it equals the terminal, provided
// nothing else wrote to the terminal since (invalidate() says otherwise).
// A blank's text colour is not seen, so it is not kept to, except where a
// cursor shows it: under the visible cursor, and in a lone blank between
// glyphs (a mark's box), where a cursor may come to stand. Erased cells
// count as blanks only where the erase shows the model's background: with
// bce, or without colour, where a blank is the terminal's default. The rows
// the model leaves to the terminal are erased in its own colours.
class AnsiWriter {
public:
    explicit AnsiWriter(AnsiStyle style = {});

    // The terminal is cols x rows (at least 80x25) and its contents are
    // unknown: the next frame repaints everything, the model at the top left
    // and the rest erased.
    void invalidate(int cols, int rows);
    void invalidate() { invalidate(cols_, rows_); }

    // The shadow holds the terminal's cells (no full repaint is due).
    bool in_step() const { return cells_known_; }

    // Appends to out the bytes that make the terminal show screen.
    void frame(const Screen& screen, std::string& out);

    // Appends a notice on a cleared terminal, for when it is too small for
    // the screen: broken into lines at blanks, each a column short of the
    // width so that none wraps, on as many of the rows as there are. The
    // shadow is then unknown.
    void notice(std::string_view text, int cols, int rows, std::string& out);

    // The bytes that leave the terminal in its own defaults: colours reset,
    // cursor shown in the user's shape (see user_cursor), else the terminal's
    // default one.
    std::string restore() const;

    // The user's own cursor, a DECSCUSR number (0-6) as the terminal told it;
    // -1 until it has.
    void user_cursor(int style);

    // Whether REP repeats a UTF-8 glyph too, as the answers to kRepeatProbe
    // tell; only where the style has REP at all.
    void repeat_utf8(bool on) { style_.rep_utf8 = on && style_.rep; }

    // Draws a box glyph on row 2, then repeats it once, reporting the
    // cursor's position (CPR) after each: the repeat moved the cursor on by
    // the glyph's width only where REP repeats UTF-8. Row 2, because xterm's
    // Shift+F3 is the report of a cursor on row 1. The first frame erases
    // the glyphs.
    static constexpr const char* kRepeatProbe = "\x1b[2H\xe2\x96\x88\x1b[6n\x1b[b\x1b[6n";

    // Asks the terminal for its cursor shape (DECRQSS for DECSCUSR), then for
    // its attributes (DA1), whose answer comes last whether or not the first
    // was answered.
    static constexpr const char* kCursorQuery = "\x1bP$q q\x1b\\\x1b[c";

    // The bytes that turn off the modes another program may have left on
    // (insert mode, a scrolling region, mouse reports, the keypad's ...), in
    // which the writer's output would not mean what it says. With
    // alternate_screen, the alternate screen is left too.
    static std::string modes_off(bool alternate_screen);

private:
    // A cell of the shadow: unknown, drawn as cell, erased in cell's
    // background (its text colour unknown), or erased in the terminal's own
    // colours.
    enum Kind : std::uint8_t { kUnknown, kDrawn, kErased, kOwn };
    struct Shown {
        Cell cell;
        Kind kind = kUnknown;
    };

    std::string path(int from_x, int from_y, int x, int y) const;
    std::string steps(int n, const std::string& one, char final) const;
    void move_to(int x, int y, std::string& out);
    int pen(Cell c) const;
    int look(Cell c) const;
    int pen_look() const;
    void set_pen(int pen, std::string& out);
    void set_mono(int pen, std::string& out);
    void set_look(Cell c, std::string& out);
    void glyph(std::uint8_t ch, std::string& out) const;
    bool strict(const Screen& screen, int x, int y) const;
    bool shows(const Screen& screen, int x, int y) const;
    bool alike(const Screen& screen, int x, int other, int y) const;
    bool erasable(const Screen& screen, int x, int y) const;
    void erased(int from, int to, int y);
    Cell drawn(Cell c) const;
    void fill(const Screen& screen, int x, int n, int y, std::string& out);
    void redraw_gap(const Screen& screen, int x, int y, std::string& out);
    void draw_row(const Screen& screen, int y, int from, int to, std::string& out);
    int changes(const Screen& screen) const;
    void repaint(const Screen& screen, std::string& out);
    void draw_rows(const Screen& screen, std::string& out);
    void leave_rows(const Screen& screen, std::string& out);
    void cursor(const Screen& screen, std::string& out);

    AnsiStyle style_;
    bool blank_[256];  // the glyph drawn is a space
    int cols_ = kScreenWidth, rows_ = kScreenHeight;
    bool cells_known_ = false;
    Shown shadow_[kScreenHeight][kScreenWidth];
    int cur_x_ = 0, cur_y_ = 0;  // the visible cursor this frame shows; 0 when hidden
    int cx_ = 0, cy_ = 0;        // terminal cursor, 1-based; 0 when unknown
    int attr_ = -1;              // pen the terminal draws in (see pen()); -1 unknown
    int shape_ = -1;             // cursor shape shown; -1 unknown
    long bells_ = 0;             // bells of the model already sounded
    int user_cursor_ = -1;
};

}  // namespace lanzor
