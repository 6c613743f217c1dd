/*
 * Runs a curses session on /dev/tty, draws boxed windows in it and edits a line of text. Open must
 * have succeeded before a box is made or a key is read, since both work on the screen that newterm
 * sets up. Drawing goes into a box's window and reaches the terminal only with Show. A field draws
 * itself through the box's Put, so the clipping there holds for it too.
 */
#include "platform/terminal/curses_ui.h"

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace bmpconv::terminal {

namespace {

// Losing the terminal ends the run; the process still exits with code 0.
extern "C" void ExitOnHangUp(int /*signal*/) { _exit(0); }

}  // namespace

bool Screen::Open() {
    if (state_ == State::Unopened) {
        // Set before anything is tried, so that a failure is remembered: later calls skip this
        // block and answer false at once.
        state_ = State::Unavailable;
        // The character set only (LC_CTYPE), taken from the locale the
        // terminal runs in, as curses needs it before the screen is made.
        std::setlocale(LC_CTYPE, "");
        input_ = std::fopen("/dev/tty", "r");
        output_ = std::fopen("/dev/tty", "w");
        if (input_ != nullptr && output_ != nullptr) {
            // Unlike initscr, newterm takes its own streams and returns null on failure instead of
            // ending the process.
            screen_ = newterm(nullptr, output_, input_);
        }
        if (screen_ == nullptr) {
            // Closes whichever of the two streams did open.
            Close();
            state_ = State::Unavailable;
            return false;
        }
        std::signal(SIGHUP, ExitOnHangUp);
        set_escdelay(25);  // Escape acts at once
        // In raw mode Ctrl-C and Ctrl-Z arrive as keys instead of raising signals, so the dialogs
        // decide what ends them.
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        state_ = State::Open;
    }
    return state_ == State::Open;
}

void Screen::Close() {
    if (screen_ != nullptr) {
        // This writes the restoring sequences to output_, so it has to run before that stream is
        // closed below.
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
    }
    if (input_ != nullptr) {
        std::fclose(input_);
        input_ = nullptr;
    }
    if (output_ != nullptr) {
        std::fclose(output_);
        output_ = nullptr;
    }
}

int Screen::ReadKey() {
    const int key = getch();
    // getch waits for a key here, so ERR means the input is gone. std::exit does not unwind the
    // stack, hence the explicit Close.
    if (key == ERR) {
        Close();
        std::exit(0);
    }
    return key;
}

bool IsEnterKey(int key) { return key == '\r' || key == '\n' || key == KEY_ENTER; }

// Sizes are raised to at least 3 rows and 10 columns, then cut to the terminal. On 24 rows a
// request for 30 gives 24 from row 0, and one for 10 starts at row (24 - 10) / 2 = 7.
DialogBox::DialogBox(int height, int width, std::string_view title)
    : height_(std::max(1, std::min(std::max(height, 3), LINES))),
      width_(std::max(1, std::min(std::max(width, 10), COLS))),
      charset_(LocaleCharset()) {
    erase();
    // Queued ahead of the box's own window, so that the next doupdate lays the box over the
    // cleared background.
    wnoutrefresh(stdscr);
    window_ = newwin(height_, width_, std::max(0, (LINES - height_) / 2),
                     std::max(0, (COLS - width_) / 2));
    keypad(window_, TRUE);
    box(window_, 0, 0);
    std::string caption(1, ' ');
    caption += title;
    caption += ' ';
    Put(0, 2, caption, width_ - 4, A_BOLD);  // Put makes the title's control characters visible
}

DialogBox::~DialogBox() { delwin(window_); }

void DialogBox::Show() {
    wnoutrefresh(window_);
    doupdate();
}

void DialogBox::Put(int row, int column, std::string_view text, int columns, attr_t attributes) {
    // Nothing reaches the right edge, so the terminal cursor never wraps.
    columns = std::min(columns, width_ - 1 - column);
    // In a box 40 wide, text at column 2 may take at most 37 cells, columns 2 to 38, which leaves
    // the border in column 39 alone.
    if (columns <= 0 || column < 0 || row < 0 || row >= height_) {
        return;
    }
    const std::string shown = ShownHead(text, columns, charset_);
    wattron(window_, attributes);
    mvwaddstr(window_, row, column, shown.c_str());
    wattroff(window_, attributes);
}

void DialogBox::PutButton(int row, std::string_view label, bool highlighted) {
    const int column = std::max(1, (width_ - ShownColumns(label, charset_)) / 2);
    Put(row, column, label, width_ - column - 1, highlighted ? A_REVERSE : A_NORMAL);
}

LineEdit::LineEdit(std::string_view text, std::size_t limit, Charset charset)
    : text_(text.substr(0, limit)), cursor_(text_.size()), limit_(limit), charset_(charset) {}

void LineEdit::SetText(std::string_view text) {
    text_ = std::string(text.substr(0, limit_));
    cursor_ = text_.size();
}

// An editing key counts as handled even when it changes nothing, such as Backspace at the start or
// a character typed into a full field.
bool LineEdit::HandleKey(int key) {
    switch (key) {
        case KEY_LEFT:
            cursor_ = PreviousBoundary(text_, cursor_, charset_);
            return true;
        case KEY_RIGHT:
            cursor_ = NextBoundary(text_, cursor_, charset_);
            return true;
        case KEY_HOME:
            cursor_ = 0;
            return true;
        case KEY_END:
            cursor_ = text_.size();
            return true;
        // Terminals differ in what Backspace sends: the curses key, DEL (127) or BS (8).
        case KEY_BACKSPACE:
        case 127:
        case 8:
            if (cursor_ > 0) {
                const std::size_t start = PreviousBoundary(text_, cursor_, charset_);
                text_.erase(start, cursor_ - start);
                cursor_ = start;
            }
            return true;
        case KEY_DC:
            if (cursor_ < text_.size()) {
                text_.erase(cursor_, NextBoundary(text_, cursor_, charset_) - cursor_);
            }
            return true;
        default:
            break;
    }
    // Bytes from 0x80 up are taken as parts of multi-byte characters; curses' own key codes lie
    // above 0xFF and are refused.
    const bool printable = (key >= 0x20 && key < 0x7F) || (key >= 0x80 && key <= 0xFF);
    if (!printable) {
        return false;
    }
    if (text_.size() < limit_) {
        // A character typed in a UTF-8 terminal arrives a byte at a time; the
        // byte that completes it leaves the cursor after the whole character.
        text_.insert(cursor_++, 1, static_cast<char>(key));
        cursor_ = std::max(cursor_, NextBoundary(text_, cursor_ - 1, charset_));
    }
    return true;
}

// No scroll position is kept: it follows from the text before the cursor each time. Of 10 columns,
// that text gets 9.
std::size_t LineEdit::FirstShown(int columns) const {
    // The cursor keeps the last cell of the field free for itself.
    return TailStart(std::string_view(text_).substr(0, cursor_), std::max(1, columns - 1), charset_);
}

void LineEdit::Draw(DialogBox& box, int row, int column, int columns, bool focused) const {
    const std::string blank(static_cast<std::size_t>(std::max(0, columns)), ' ');
    const attr_t look = focused ? A_UNDERLINE | A_BOLD : A_UNDERLINE;
    // The spaces underline the field's full width, however short the text drawn over them.
    box.Put(row, column, blank, columns, look);
    box.Put(row, column, std::string_view(text_).substr(FirstShown(columns)), columns, look);
}

void LineEdit::PlaceCursor(DialogBox& box, int row, int column, int columns) const {
    const std::size_t first = FirstShown(columns);
    const int before = ShownColumns(std::string_view(text_).substr(first, cursor_ - first), charset_);
    wmove(box.window(), row, column + std::min(before, columns - 1));
}

}  // namespace bmpconv::terminal
