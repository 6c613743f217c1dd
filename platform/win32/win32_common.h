// Helpers shared by the parts of the Win32 layer.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace bmpconv::win32 {

// The owner of every dialog: the foreground window when it belongs to this
// process, else none.
HWND DialogOwner();

// The one-line input dialog (window class "InputRequester").
std::string RunInputRequester(std::string_view title, std::string_view prompt,
                              std::string_view defaultText);

}  // namespace bmpconv::win32
