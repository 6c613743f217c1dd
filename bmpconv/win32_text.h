// Windows takes names as UTF-16; bmpconv holds them as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace bmpconv::cli {

[[nodiscard]] std::wstring Wide(std::string_view utf8);
[[nodiscard]] std::string Utf8(std::wstring_view wide);

}  // namespace bmpconv::cli
