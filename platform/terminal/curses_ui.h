// The pieces every terminal dialog is made of: the curses session on the
// controlling terminal, boxed windows, key reading and a one-line editor.
#pragma once

#include <curses.h>

#include <string>
#include <string_view>

#include "platform/terminal/shown_text.h"

namespace bmpconv::terminal {

// The curses session. Opened on first use on /dev/tty, so that it works
// whatever the standard streams are; when no terminal can be opened every
// dialog fails instead.
class Screen {
public:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    ~Screen() { Close(); }

    // True when a terminal is there to draw on. Opening takes the character
    // set of the locale the program was started in (LC_CTYPE), so that names
    // are shown in the terminal's own characters.
    bool Open();
    // Gives the terminal back in the state it was found.
    void Close();

    // The next key. A lost terminal (hang-up, end of input) ends the process
    // at once with exit code 0: no dialog may wait on a dead terminal.
    int ReadKey();

private:
    enum class State { Unopened, Open, Unavailable } state_ = State::Unopened;
    SCREEN* screen_ = nullptr;
    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
};

// Keys as ReadKey gives them.
inline constexpr int kEscapeKey = 27;
inline constexpr int kTabKey = '\t';
[[nodiscard]] bool IsEnterKey(int key);

// A window centred on the screen with a border and the title in its top
// edge, never larger than the terminal. Making one clears whatever the
// screen showed before.
class DialogBox {
public:
    DialogBox(int height, int width, std::string_view title);
    DialogBox(const DialogBox&) = delete;
    DialogBox& operator=(const DialogBox&) = delete;
    ~DialogBox();

    [[nodiscard]] WINDOW* window() const { return window_; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    [[nodiscard]] Charset charset() const { return charset_; }

    // Puts what was drawn on the terminal.
    void Show();
    // Draws text clipped to `columns` cells and to the box's inside, shown as
    // SplitShown makes it visible.
    void Put(int row, int column, std::string_view text, int columns, attr_t attributes = A_NORMAL);
    // A centred button label such as "[ OK ]".
    void PutButton(int row, std::string_view label, bool highlighted);

private:
    WINDOW* window_ = nullptr;
    int height_;
    int width_;
    Charset charset_;
};

// A one-line field: text, cursor position and the editing keys. The text is
// kept as the bytes typed; the cursor moves, and Backspace and Delete act,
// by the characters the text shows in `charset`. `limit` counts bytes.
class LineEdit {
public:
    LineEdit(std::string_view text, std::size_t limit, Charset charset);

    [[nodiscard]] const std::string& text() const { return text_; }
    void SetText(std::string_view text);
    // Handles the editing keys; false for any other key.
    bool HandleKey(int key);
    // Draws the field in `columns` cells, scrolled so the cursor shows; with
    // focus the terminal cursor is left at the edit position.
    void Draw(DialogBox& box, int row, int column, int columns, bool focused) const;
    // Where the terminal cursor goes when this field has the focus.
    void PlaceCursor(DialogBox& box, int row, int column, int columns) const;

private:
    [[nodiscard]] std::size_t FirstShown(int columns) const;

    std::string text_;
    std::size_t cursor_;
    std::size_t limit_;
    Charset charset_;
};

}  // namespace bmpconv::terminal
