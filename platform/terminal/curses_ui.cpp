#include "platform/terminal/curses_ui.h"

#include <algorithm>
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
        state_ = State::Unavailable;
        input_ = std::fopen("/dev/tty", "r");
        output_ = std::fopen("/dev/tty", "w");
        if (input_ != nullptr && output_ != nullptr) {
            screen_ = newterm(nullptr, output_, input_);
        }
        if (screen_ == nullptr) {
            Close();
            state_ = State::Unavailable;
            return false;
        }
        std::signal(SIGHUP, ExitOnHangUp);
        set_escdelay(25);  // Escape acts at once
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
    if (key == ERR) {
        Close();
        std::exit(0);
    }
    return key;
}

bool IsEnterKey(int key) { return key == '\r' || key == '\n' || key == KEY_ENTER; }

std::string VisibleText(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            shown += '^';
            shown += static_cast<char>(byte + 0x40);
        } else if (byte == 0x7F) {
            shown += "^?";
        } else if (byte >= 0x80) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

DialogBox::DialogBox(int height, int width, std::string_view title)
    : height_(std::clamp(height, 3, std::max(3, LINES))), width_(std::clamp(width, 10, std::max(10, COLS))) {
    erase();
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
    if (columns <= 0 || row < 0 || row >= height_) {
        return;
    }
    const std::string shown = VisibleText(text);
    wattron(window_, attributes);
    mvwaddnstr(window_, row, column, shown.c_str(), columns);
    wattroff(window_, attributes);
}

void DialogBox::PutButton(int row, std::string_view label, bool highlighted) {
    const int column = std::max(1, (width_ - static_cast<int>(label.size())) / 2);
    Put(row, column, label, width_ - column - 1, highlighted ? A_REVERSE : A_NORMAL);
}

LineEdit::LineEdit(std::string_view text, std::size_t limit)
    : text_(text.substr(0, limit)), cursor_(text_.size()), limit_(limit) {}

void LineEdit::SetText(std::string_view text) {
    text_ = std::string(text.substr(0, limit_));
    cursor_ = text_.size();
}

bool LineEdit::HandleKey(int key) {
    switch (key) {
        case KEY_LEFT:
            cursor_ -= cursor_ > 0 ? 1 : 0;
            return true;
        case KEY_RIGHT:
            cursor_ += cursor_ < text_.size() ? 1 : 0;
            return true;
        case KEY_HOME:
            cursor_ = 0;
            return true;
        case KEY_END:
            cursor_ = text_.size();
            return true;
        case KEY_BACKSPACE:
        case 127:
        case 8:
            if (cursor_ > 0) {
                text_.erase(--cursor_, 1);
            }
            return true;
        case KEY_DC:
            if (cursor_ < text_.size()) {
                text_.erase(cursor_, 1);
            }
            return true;
        default:
            break;
    }
    const bool printable = (key >= 0x20 && key < 0x7F) || (key >= 0x80 && key <= 0xFF);
    if (!printable) {
        return false;
    }
    if (text_.size() < limit_) {
        text_.insert(cursor_++, 1, static_cast<char>(key));
    }
    return true;
}

std::size_t LineEdit::FirstShown(int columns) const {
    const auto room = static_cast<std::size_t>(std::max(1, columns - 1));
    return cursor_ > room ? cursor_ - room : 0;
}

void LineEdit::Draw(DialogBox& box, int row, int column, int columns, bool focused) const {
    const std::string blank(static_cast<std::size_t>(std::max(0, columns)), ' ');
    const attr_t look = focused ? A_UNDERLINE | A_BOLD : A_UNDERLINE;
    box.Put(row, column, blank, columns, look);
    // Each byte is one cell once made visible only for plain ASCII; the field
    // scrolls by bytes and clips what it shows.
    box.Put(row, column, std::string_view(text_).substr(FirstShown(columns)), columns, look);
}

void LineEdit::PlaceCursor(DialogBox& box, int row, int column, int columns) const {
    const std::string before =
        VisibleText(std::string_view(text_).substr(FirstShown(columns), cursor_ - FirstShown(columns)));
    wmove(box.window(), row, column + std::min(static_cast<int>(before.size()), columns - 1));
}

}  // namespace bmpconv::terminal
