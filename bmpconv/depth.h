// The depth rule: how many bitplanes the indexes of a picture need, and the
// fault when an output holds fewer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/converter.h"

namespace bmpconv::cli {

// The fewest planes (1 to 8, at least 1) that hold every index.
[[nodiscard]] int PlanesNeeded(ByteView indexes);

// The highest index that needs more than `planes` planes, if any.
[[nodiscard]] std::optional<int> HighestIndexBeyond(ByteView indexes, int planes);

// "index 31 needs 5 bitplanes; " and `limit` ("-d 4 asked for 4").
[[nodiscard]] std::string DepthFault(int index, std::string_view limit);

}  // namespace bmpconv::cli
