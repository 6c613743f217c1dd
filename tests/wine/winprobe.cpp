// A console helper for the Wine end-to-end tests, with two modes.
//
// winprobe owned-question: opens a window of its own, waits until that window
// is in front and asks one question through the platform's AskText, so that
// the input window has an owner (which a run of the programs seldom gives
// it). When the question is answered it prints
//   answer=TEXT owned=0|1 enabled=0|1 foreground=0|1
// where owned says whether the owner window was in front when asked (so the
// input window took it as owner), and enabled and foreground how the owner
// stands once the input window has gone.
//
// winprobe plain-window: shows a window titled "Another program" in the top
// left corner of the screen, away from the centred dialogs, until a key is
// pressed in it: something else for a test to activate.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/win32/win32_common.h"
#include "platform/win32/win32_platform.h"

namespace {

constexpr char kWindowClass[] = "WinProbeWindow";

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

HWND MakeWindow(const char* title, int x, int y, int width, int height) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ProbeWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, kWindowClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width, height, nullptr,
                           nullptr, instance, nullptr);
}

// Handles the messages that arrive, for up to `milliseconds` or until `done`
// holds.
template <typename Done>
void PumpMessages(DWORD milliseconds, Done done) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!done() && GetTickCount64() < deadline) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(20);
    }
}

int OwnedQuestion() {
    HWND owner = MakeWindow("Requester owner", 100, 100, 500, 400);
    SetForegroundWindow(owner);
    PumpMessages(10000, [&] { return GetForegroundWindow() == owner; });
    const bool owned = bmpconv::win32::DialogOwner() == owner;

    bmpconv::win32::Win32Platform platform;
    const std::string answer = platform.AskText("Probe question", "Type a number", "");
    // Activation moves on as the input window goes; give it time to settle.
    PumpMessages(1000, [] { return false; });
    std::printf("answer=%s owned=%d enabled=%d foreground=%d\n", answer.c_str(), owned ? 1 : 0,
                IsWindowEnabled(owner) ? 1 : 0, GetForegroundWindow() == owner ? 1 : 0);
    std::fflush(stdout);
    DestroyWindow(owner);
    return 0;
}

int PlainWindow() {
    MakeWindow("Another program", 10, 10, 240, 160);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "owned-question") {
        return OwnedQuestion();
    }
    if (mode == "plain-window") {
        return PlainWindow();
    }
    std::fprintf(stderr, "usage: winprobe owned-question|plain-window\n");
    return 2;
}
