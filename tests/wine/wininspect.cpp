// Reads the windows on the desktop from outside, for the end-to-end tests
// under Wine: every visible top-level window with its class, title, outer
// rectangle, focused control and whether it is enabled and in front, and
// each child control with its class, id, rectangle in the parent's client
// coordinates, text, styles, font and edit selection.
// One window per line group; texts are escaped so "\r" stays visible.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Keeps each text on one output line, and doubles the backslash so that an escape cannot be
// confused with the same characters in the text itself. Bytes outside 0x20 to 0x7E are written in
// hex, so 0xE9 becomes \xE9.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Without this cast a negative char would be sign-extended, and 0xE9 would reach snprintf
        // as FFFFFFE9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Asks by message because GetWindowText does not fetch the text of a control in another process.
std::string TextOf(HWND window) {
    // The timed call only tests that the window responds: its return value tells success, not the
    // length, which the second call fetches. A window that fails the test counts as length 0 and
    // yields an empty text.
    const LRESULT length = SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr)
                               ? SendMessageA(window, WM_GETTEXTLENGTH, 0, 0)
                               : 0;
    // One byte more for the terminator, and zero-filled so that the text is empty if WM_GETTEXT
    // fails or times out.
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        2000, &copied);
    return std::string(text.data());
}

std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM parentParam) {
    const HWND parent = reinterpret_cast<HWND>(parentParam);
    // EnumChildWindows also visits the children of children, whose rectangles belong to another
    // parent's coordinates.
    if (GetParent(child) != parent) {
        return TRUE;  // only direct children
    }
    RECT rect{};
    GetWindowRect(child, &rect);
    // Treats the rectangle as two points, its top left and bottom right corners. With the client
    // area at screen 100,130, a child spanning 110,150 to 190,175 becomes 10,20 to 90,45 and is
    // printed as 10,20,80,25.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    const auto font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
    // WM_GETFONT gives null for a control that uses the system font; that prints as "other".
    const bool guiFont = font != nullptr && font == static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    std::printf("child class=%s id=%ld rect=%ld,%ld,%ld,%ld style=%08lX exstyle=%08lX font=%s visible=%d text=%s\n",
                ClassOf(child).c_str(), static_cast<long>(GetDlgCtrlID(child)), rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongA(child, GWL_EXSTYLE)), guiFont ? "default-gui" : "other",
                IsWindowVisible(child) ? 1 : 0, Escaped(TextOf(child)).c_str());
    if (ClassOf(child) == "Edit") {
        DWORD start = 0, end = 0;
        SendMessageA(child, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        std::printf("selection %lu %lu length=%d\n", static_cast<unsigned long>(start), static_cast<unsigned long>(end),
                    GetWindowTextLengthA(child));
    }
    return TRUE;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM) {
    // A hidden window is skipped with TRUE, since FALSE would end the whole enumeration.
    if (!IsWindowVisible(window)) {
        return TRUE;
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    GUITHREADINFO gui{};
    // GetGUIThreadInfo fails unless the size is set, and focus would then stay "none".
    gui.cbSize = sizeof gui;
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    std::string focus = "none";
    if (GetGUIThreadInfo(thread, &gui) && gui.hwndFocus != nullptr) {
        focus = ClassOf(gui.hwndFocus);
    }
    std::printf("window class=%s rect=%ld,%ld,%ld,%ld style=%08lX focus=%s enabled=%d foreground=%d title=%s\n",
                ClassOf(window).c_str(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)), focus.c_str(),
                IsWindowEnabled(window) ? 1 : 0, GetForegroundWindow() == window ? 1 : 0,
                Escaped(TextOf(window)).c_str());
    // Returns only after PrintChild has run for the children, so their lines fall between the
    // window line and "end".
    EnumChildWindows(window, PrintChild, reinterpret_cast<LPARAM>(window));
    std::printf("end\n");
    return TRUE;
}

}  // namespace

int main() {
    std::printf("screen %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    EnumWindows(PrintWindow, 0);
    std::fflush(stdout);
    return 0;
}
