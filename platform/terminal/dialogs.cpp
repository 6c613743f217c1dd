// The three terminal dialogs. Each is a modal loop: draw, read a key, act.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/paths.h"
#include "platform/terminal/file_listing.h"
#include "platform/terminal/terminal_platform.h"

namespace bmpconv::terminal {

namespace {

// The longest answer the text dialog gives.
constexpr std::size_t kLongestAnswer = 9999;

// A message's lines: "\r" (or "\n") ends a line; a final line break adds none.
std::vector<std::string_view> SplitLines(std::string_view text) {
    // The lines are views into `text`, which must outlive them. "a\rb\r" gives "a" and "b"; in
    // "a\r\nb" each of the two characters ends a line, so an empty one stands between "a" and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    // The result is never empty: an empty message still gives the box one row.
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

int TextWidth(std::string_view text) { return ShownColumns(text, LocaleCharset()); }

// The cells inside a box of the given width that its text may take, the
// box's border and a blank column either side left out.
int InnerColumns(int boxWidth) { return std::min(boxWidth, COLS) - 4; }

}  // namespace

// The text is fitted and the box built anew for each key. LINES and COLS are read again on each
// pass, so a resize, which curses reports as a key, leads to a box of the new size.
void RunMessageBox(Screen& screen, std::string_view title, std::string_view text) {
    const std::vector<std::string_view> lines = SplitLines(text);
    int widest = TextWidth(title) + 4;
    for (const std::string_view line : lines) {
        widest = std::max(widest, TextWidth(line));
    }
    // The 4 added here are what InnerColumns takes off again: a longest line of 20 cells gives a
    // box of 24 with 20 cells inside, so it need not be broken unless the terminal is narrower.
    const int width = std::max(widest + 4, 16);
    curs_set(0);
    while (true) {
        // Besides the text: the border, the button and, with room, a blank
        // row above the button.
        const FittedText fitted = FitText(lines, InnerColumns(width), LINES, 4, 3, LocaleCharset());
        const int rows = static_cast<int>(fitted.lines.size());
        // Two rows of text make a box of 6 with the blank row and of 5 without it. The extra rows,
        // 4 or 3, must match the numbers given to FitText above, or the button would land on the
        // text or the box would outgrow the terminal.
        DialogBox box(rows + (fitted.spaced ? 4 : 3), width, title);
        for (int i = 0; i < rows; ++i) {
            box.Put(i + 1, 2, fitted.lines[static_cast<std::size_t>(i)], box.width() - 4);
        }
        box.PutButton(box.height() - 2, "[ OK ]", true);
        box.Show();
        const int key = screen.ReadKey();
        if (IsEnterKey(key) || key == ' ' || key == kEscapeKey) {
            return;
        }
    }
}

// Enter returns the field's text and Escape an empty string, so an empty answer and a cancelled
// dialog look the same to the caller.
std::string RunTextDialog(Screen& screen, std::string_view title, std::string_view prompt,
                          std::string_view defaultText) {
    // Kept outside the loop, so that the text and the cursor outlive the box, which is replaced
    // after each key.
    LineEdit field(defaultText, kLongestAnswer, LocaleCharset());
    const int width = std::max({TextWidth(prompt) + 4, TextWidth(title) + 6, 48});
    curs_set(1);
    while (true) {
        // Besides the prompt: the border, the field and the button, with room
        // a blank row before the field and one before the button.
        const FittedText fitted = FitText({prompt}, InnerColumns(width), LINES, 6, 4, LocaleCharset());
        const int promptRows = static_cast<int>(fitted.lines.size());
        const int gap = fitted.spaced ? 1 : 0;
        // One row of prompt with blank rows puts the field on row 3 and the button on row 5 of a
        // box of 7; without them it is rows 2 and 3 of a box of 5. Less the prompt, that is the 6
        // and 4 given to FitText.
        const int fieldRow = promptRows + 1 + gap;
        const int buttonRow = fieldRow + 1 + gap;
        DialogBox box(buttonRow + 2, width, title);
        const int fieldColumns = box.width() - 4;
        for (int i = 0; i < promptRows; ++i) {
            box.Put(i + 1, 2, fitted.lines[static_cast<std::size_t>(i)], box.width() - 4);
        }
        field.Draw(box, fieldRow, 2, fieldColumns, true);
        box.PutButton(buttonRow, "[ Ok ]", false);
        // Comes after the button, because drawing moves the window's cursor, and Show leaves the
        // terminal's cursor where the window's is.
        field.PlaceCursor(box, fieldRow, 2, fieldColumns);
        box.Show();
        const int key = screen.ReadKey();
        if (IsEnterKey(key)) {
            return field.text();
        }
        if (key == kEscapeKey) {
            return {};
        }
        field.HandleKey(key);
    }
}

namespace {

// The state of one file dialog between keys.
class FileDialog {
public:
    FileDialog(std::string_view defaultFile, std::string_view pattern, int patternPosition)
        : filters_(ParseFileFilters(pattern)), name_("", kLongestPath, LocaleCharset()) {
        const DefaultFileParts parts = SplitDefaultFile(defaultFile, kPosixPaths);
        folder_ = CurrentFolder();
        if (!parts.initialFolder.empty()) {
            // A relative folder is taken from the current folder. One that is not there is passed
            // over, and the dialog starts in the current folder.
            const std::string named =
                parts.initialFolder.front() == '/' ? parts.initialFolder
                                                   : JoinPath(folder_, parts.initialFolder);
            if (IsFolder(named)) {
                folder_ = CanonicalFolder(named);
            }
        }
        name_.SetText(parts.proposedName);
        // Refresh and Draw index filters_ without a check, so it must hold at least one entry, and
        // filterIndex_ must stay within it.
        if (filters_.empty()) {
            filters_.push_back({"All files", "*.*"});
        }
        // Positions count from 0: with three filters, 5 picks the last and -1 the first.
        filterIndex_ = std::clamp(patternPosition, 0, static_cast<int>(filters_.size()) - 1);
        // Comes last, since the listing needs both the folder and the filter settled above.
        Refresh();
    }

    // Handles one key; true when the dialog is over (result in `result`).
    bool HandleKey(int key, std::string& result) {
        if (key == kEscapeKey) {
            result.clear();
            return true;
        }
        if (key == kTabKey || key == KEY_BTAB) {
            // Two steps forward among three fields are one step back, with no negative remainder:
            // from Name (0) the back-tab goes to Type (2).
            const int step = key == kTabKey ? 1 : 2;
            focus_ = static_cast<Focus>((static_cast<int>(focus_) + step) % 3);
            return false;
        }
        switch (focus_) {
            case Focus::Name:
                return HandleNameKey(key, result);
            case Focus::List:
                return HandleListKey(key, result);
            case Focus::Type:
                HandleTypeKey(key);
                return false;
        }
        return false;
    }

    void Draw(std::string_view title) {
        // As tall as the list needs, up to the terminal's height; ten rows go
        // to the folder line, the fields and the border.
        const int wanted = std::max(kLeastHeight, static_cast<int>(entries_.size()) + 10);
        DialogBox box(std::min(LINES, wanted), std::min(COLS, 78), title);
        const int inner = box.width() - 4;
        const int listTop = 3;
        // In a box of 22 rows the list has 12, rows 3 to 14; the notice is on row 15, the name on
        // 16, the type on 17 and the key help on 19. The 10 taken off here is the 10 added to the
        // list's length above.
        const int listRows = std::max(1, box.height() - 10);
        box.Put(1, 2, "Folder: " + ShownFolder(inner - 8), inner);
        // Done at drawing, not when the selection moves, because the number of rows is known only
        // now and can change with the terminal. The loop below relies on the top_ it leaves.
        KeepSelectionInView(listRows);
        for (int row = 0; row < listRows; ++row) {
            const auto index = static_cast<std::size_t>(top_ + row);
            if (index >= entries_.size()) {
                break;
            }
            const FolderEntry& entry = entries_[index];
            const std::string label = entry.isFolder ? "[" + entry.name + "]" : entry.name;
            const bool selected = static_cast<int>(index) == selected_;
            // The selection stays visible in bold while another field has the focus.
            const attr_t look =
                selected ? (focus_ == Focus::List ? A_REVERSE : A_BOLD) : A_NORMAL;
            box.Put(listTop + row, 3, label, inner - 2, look);
        }
        if (static_cast<int>(entries_.size()) > listRows) {
            // Where the selection is in a list longer than the box, on its lower edge.
            const std::string position =
                " " + std::to_string(selected_ + 1) + "/" + std::to_string(entries_.size()) + " ";
            const int columns = static_cast<int>(position.size());
            // Column 0 holds the box's corner, so a counter too wide for the edge is left out
            // rather than cut. In a box of 78, " 3/40 " takes 6 cells from column 70.
            if (box.width() - 2 - columns >= 1) {
                box.Put(box.height() - 1, box.width() - 2 - columns, position, columns);
            }
        }
        const int nameRow = box.height() - 6;
        box.Put(nameRow - 1, 2, notice_, inner, A_BOLD);
        // The labels have 15 cells from column 2, so both values start at column 17 and have 15
        // cells less than the inside.
        box.Put(nameRow, 2, "File name:", 15);
        name_.Draw(box, nameRow, 17, inner - 15, focus_ == Focus::Name);
        box.Put(nameRow + 1, 2, "Files of type:", 15);
        const std::string type = "< " + filters_[static_cast<std::size_t>(filterIndex_)].description + " >";
        box.Put(nameRow + 1, 17, type, inner - 15, focus_ == Focus::Type ? A_REVERSE : A_NORMAL);
        box.Put(box.height() - 3, 2, "Enter: open/accept  Esc: cancel  Tab: next field", inner, A_DIM);
        // The cursor is placed after the last Put, as each of them moves it.
        if (focus_ == Focus::Name) {
            curs_set(1);
            name_.PlaceCursor(box, nameRow, 17, inner - 15);
        } else {
            curs_set(0);
        }
        box.Show();
    }

private:
    // HandleKey steps through these values modulo 3, so they must stay consecutive from 0, and a
    // further field needs that arithmetic changed too.
    enum class Focus { Name = 0, List = 1, Type = 2 };

    // The height of the box when the terminal has it, however short the list.
    static constexpr int kLeastHeight = 22;

    void Refresh() {
        entries_ = ListFolder(folder_, filters_[static_cast<std::size_t>(filterIndex_)].pattern);
        // Positions in the old list mean nothing in the new one, so the selection and the
        // scrolling start over.
        selected_ = 0;
        top_ = 0;
    }

    void OpenFolder(const std::string& folder) {
        folder_ = folder;
        notice_.clear();
        Refresh();
    }

    bool Accept(std::string_view typed, std::string& result) {
        // `typed` is a view of the name field's text or of an entry's name, and opening a folder
        // replaces both, so it must not be read after this line.
        const NameResolution resolution = ResolveTypedName(folder_, typed);
        switch (resolution.kind) {
            case NameResolution::Kind::Nothing:
                return false;
            case NameResolution::Kind::OpenFolder:
                OpenFolder(resolution.path);
                // The text typed was the way to a folder that is now open, so it is not kept as a
                // file name.
                name_.SetText("");
                return false;
            case NameResolution::Kind::PathMissing:
                notice_ = "Path does not exist.";
                return false;
            // Ends the dialog with an empty result, just as Escape does.
            case NameResolution::Kind::TooLong:
                result.clear();
                return true;
            case NameResolution::Kind::Accept:
                result = resolution.path;
                return true;
        }
        return false;
    }

    // A notice stays until an editing key reaches the field, so it can be read first; keys the
    // field does not know leave it standing.
    bool HandleNameKey(int key, std::string& result) {
        if (IsEnterKey(key)) {
            return Accept(name_.text(), result);
        }
        if (name_.HandleKey(key)) {
            notice_.clear();
        }
        return false;
    }

    bool HandleListKey(int key, std::string& result) {
        const int last = static_cast<int>(entries_.size()) - 1;
        // The keys may ask for a row outside the list; the clamp after the switch brings it back.
        // From row 3, Page Up asks for -7 and lands on 0.
        int target = selected_;
        switch (key) {
            case KEY_UP: target = selected_ - 1; break;
            case KEY_DOWN: target = selected_ + 1; break;
            case KEY_PPAGE: target = selected_ - 10; break;
            case KEY_NPAGE: target = selected_ + 10; break;
            case KEY_HOME: target = 0; break;
            case KEY_END: target = last; break;
            default:
                // Tested before Enter without hiding it: '\r' and '\n' lie below the typed range
                // and KEY_ENTER above it. A space counts as typed, so it searches rather than
                // accepts.
                if (IsTypedByte(key)) {
                    const std::string_view prefix = typed_.Add(static_cast<char>(key), TypedPrefix::Clock::now());
                    const auto found = FindTypedPrefix(entries_, static_cast<std::size_t>(selected_), prefix);
                    // The search uses what typed_ returns, not the key alone. Without a match the
                    // selection and the name field stay as they are.
                    if (!found) {
                        return false;
                    }
                    target = static_cast<int>(*found);
                    break;
                }
                if (IsEnterKey(key)) {
                    const FolderEntry& entry = entries_[static_cast<std::size_t>(selected_)];
                    if (entry.isFolder) {
                        // `entry` refers into entries_, which this call replaces, so it must not
                        // be used afterwards. Unlike a folder reached through Accept, one opened
                        // here leaves the name field's text in place.
                        OpenFolder(CanonicalFolder(JoinPath(folder_, entry.name)));
                        return false;
                    }
                    return Accept(entry.name, result);
                }
                return false;
        }
        selected_ = std::clamp(target, 0, last);
        const FolderEntry& entry = entries_[static_cast<std::size_t>(selected_)];
        // The name field follows the selection for files only, so moving across folders keeps the
        // name already there, such as the proposed one.
        if (!entry.isFolder) {
            name_.SetText(entry.name);
        }
        return false;
    }

    void HandleTypeKey(int key) {
        const int count = static_cast<int>(filters_.size());
        if (key == KEY_LEFT || key == KEY_RIGHT) {
            // Left adds count - 1 to wrap without going negative: with three types, 0 becomes (0 +
            // 2) % 3 = 2.
            filterIndex_ = (filterIndex_ + (key == KEY_RIGHT ? 1 : count - 1)) % count;
            Refresh();
        }
    }

    // Scrolls no further than needed: with 12 rows and top_ at 0, selecting entry 12 moves top_ to
    // 12 - 12 + 1 = 1.
    void KeepSelectionInView(int rows) {
        if (selected_ < top_) {
            top_ = selected_;
        } else if (selected_ >= top_ + rows) {
            top_ = selected_ - rows + 1;
        }
    }

    // A key that types a byte of a name (letters, digits, any byte of a
    // UTF-8 character).
    [[nodiscard]] static bool IsTypedByte(int key) {
        // The same range that LineEdit inserts, so a byte that can be typed in the name field can
        // also be searched for in the list.
        return (key >= 0x20 && key < 0x7F) || (key >= 0x80 && key <= 0xFF);
    }

    // The folder's tail when it is too long for the line.
    [[nodiscard]] std::string ShownFolder(int columns) const {
        const Charset charset = LocaleCharset();
        const int room = std::max(4, columns);
        if (ShownColumns(folder_, charset) <= room) {
            return folder_;
        }
        // The dots take 3 of the cells: of 40, the tail is given 37. The least room of 4 leaves it
        // one cell even on a very narrow terminal.
        return "..." + folder_.substr(TailStart(folder_, room - 3, charset));
    }

    std::vector<FileFilter> filters_;
    int filterIndex_ = 0;
    std::string folder_;
    std::vector<FolderEntry> entries_;
    // Index into entries_ of the marked entry; top_ is the index of the entry on the list's first
    // row.
    int selected_ = 0;
    int top_ = 0;
    LineEdit name_;
    TypedPrefix typed_;
    Focus focus_ = Focus::Name;
    // Shown in bold above the name field; empty when there is nothing to tell.
    std::string notice_;
};

}  // namespace

std::string RunFileDialog(Screen& screen, std::string_view title, std::string_view defaultFile,
                          std::string_view pattern, int patternPosition) {
    // Holds the folder, the selection and the typed name from key to key, while each Draw makes a
    // box for the terminal's size at that moment.
    FileDialog dialog(defaultFile, pattern, patternPosition);
    std::string result;
    while (true) {
        dialog.Draw(title);
        // `result` counts only once HandleKey returns true; by then it holds the accepted path, or
        // nothing after a cancel.
        if (dialog.HandleKey(screen.ReadKey(), result)) {
            return result;
        }
    }
}

}  // namespace bmpconv::terminal
