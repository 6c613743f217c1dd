// The one-line input dialog: a small captioned window of class
// "InputRequester" with a prompt, an edit field and an "Ok" button, running
// its own message loop until the window is destroyed.
#include <vector>

#include "platform/win32/win32_common.h"

namespace bmpconv::win32 {

namespace {

constexpr char kClassName[] = "InputRequester";
constexpr int kPromptId = 100;
constexpr int kEditId = 101;
constexpr int kOkId = IDOK;          // the button, and Enter
constexpr int kCancelId = IDCANCEL;  // Escape
// The longest answer, plus its terminating NUL.
constexpr int kAnswerBuffer = 10000;

struct RequesterState {
    HWND edit = nullptr;
    // The control that had the focus when the window was last deactivated;
    // it gets the focus back when the window is activated again.
    HWND focused = nullptr;
    // The owner to enable again as the window closes; none when there is no
    // owner or it was disabled already.
    HWND ownerToEnable = nullptr;
    std::string answer;
    bool finished = false;
};

RequesterState* StateOf(HWND window) {
    return reinterpret_cast<RequesterState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Ends the dialog. The owner is enabled before the window goes, so that the
// activation passes to the owner and not to some other program's window.
void CloseRequester(HWND window, RequesterState* state) {
    if (state != nullptr && state->ownerToEnable != nullptr) {
        EnableWindow(state->ownerToEnable, TRUE);
        state->ownerToEnable = nullptr;
    }
    DestroyWindow(window);
}

// As a system dialog does: the focused control is remembered when the window
// loses the activation and gets the focus back when the window regains it,
// the edit field if nothing was remembered. (Left to the default handling,
// the window itself would take the focus and typed keys would go nowhere.)
void SaveFocus(HWND window, RequesterState& state) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window, focus)) {
        state.focused = focus;
    }
}

void RestoreFocus(RequesterState& state) {
    HWND target = state.focused != nullptr ? state.focused : state.edit;
    if (target != nullptr) {
        SetFocus(target);
    }
}

LRESULT CALLBACK RequesterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    RequesterState* state = StateOf(window);
    switch (message) {
        case WM_COMMAND:
            if (state != nullptr && LOWORD(wParam) == kOkId) {
                std::vector<char> text(kAnswerBuffer, '\0');
                GetWindowTextA(state->edit, text.data(), kAnswerBuffer);
                state->answer = text.data();
                CloseRequester(window, state);
                return 0;
            }
            if (state != nullptr && LOWORD(wParam) == kCancelId) {
                state->answer.clear();
                CloseRequester(window, state);
                return 0;
            }
            break;
        case WM_CLOSE:
            if (state != nullptr) {
                state->answer.clear();
            }
            CloseRequester(window, state);
            return 0;
        case WM_ACTIVATE:
            // The controls do not exist yet while the window is created.
            if (state == nullptr || state->edit == nullptr) {
                break;
            }
            if (LOWORD(wParam) == WA_INACTIVE) {
                SaveFocus(window, *state);
            } else if (HIWORD(wParam) == 0) {  // not while minimised
                RestoreFocus(*state);
            }
            return 0;
        case WM_SETFOCUS:
            // The window itself is no place for the focus: pass it on.
            if (state != nullptr && state->edit != nullptr) {
                RestoreFocus(*state);
                return 0;
            }
            break;
        case WM_DESTROY:
            if (state != nullptr) {
                // Gone some other way than CloseRequester: the owner must
                // still not stay disabled.
                if (state->ownerToEnable != nullptr) {
                    EnableWindow(state->ownerToEnable, TRUE);
                    state->ownerToEnable = nullptr;
                }
                state->finished = true;
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeControl(DWORD extendedStyle, const char* className, const std::string& text, DWORD style,
                 int x, int y, int width, int height, HWND parent, int id) {
    HWND control = CreateWindowExA(extendedStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                   x, y, width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleA(nullptr), nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return control;
}

}  // namespace

std::string RunInputRequester(std::string_view title, std::string_view prompt,
                              std::string_view defaultText) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RequesterProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);

    HWND owner = DialogOwner();
    const int left = GetSystemMetrics(SM_CXSCREEN) / 2 - 150;
    const int top = GetSystemMetrics(SM_CYSCREEN) / 2 - 65;
    RequesterState state;
    const std::string caption(title);
    HWND window = CreateWindowExA(0, kClassName, caption.c_str(), WS_VISIBLE | WS_CAPTION, left, top, 300,
                                  130, owner, nullptr, instance, &state);
    if (window == nullptr) {
        UnregisterClassA(kClassName, instance);
        return {};
    }
    MakeControl(0, "STATIC", std::string(prompt), SS_LEFTNOWORDWRAP, 10, 10, 280, 22, window, kPromptId);
    state.edit = MakeControl(WS_EX_CLIENTEDGE, "EDIT", std::string(defaultText), ES_AUTOHSCROLL | WS_TABSTOP,
                             10, 32, 275, 21, window, kEditId);
    MakeControl(0, "BUTTON", "Ok", BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 67, 80, 25, window, kOkId);

    SetForegroundWindow(window);
    BringWindowToTop(window);
    SetFocus(state.edit);
    const auto end = static_cast<WPARAM>(GetWindowTextLengthA(state.edit));
    SendMessageA(state.edit, EM_SETSEL, end, static_cast<LPARAM>(end));  // caret after the text, nothing selected

    if (owner != nullptr && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        state.ownerToEnable = owner;
    }
    ACCEL keys[] = {{FVIRTKEY, VK_RETURN, kOkId}, {FVIRTKEY, VK_ESCAPE, kCancelId}};
    HACCEL accelerators = CreateAcceleratorTableA(keys, 2);
    MSG message;
    while (!state.finished) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) {
                PostQuitMessage(static_cast<int>(message.wParam));  // leave WM_QUIT for whoever follows
            }
            CloseRequester(window, &state);
            break;
        }
        if (!TranslateAcceleratorA(window, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    DestroyAcceleratorTable(accelerators);
    UnregisterClassA(kClassName, instance);
    return state.answer;
}

}  // namespace bmpconv::win32
