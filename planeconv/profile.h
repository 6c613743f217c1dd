#pragma once

#include "core/converter.h"

namespace bmpconv::planeconv {

// Everything that makes the shared run planeconv's run.
[[nodiscard]] const ConverterProfile& Profile();

}  // namespace bmpconv::planeconv
