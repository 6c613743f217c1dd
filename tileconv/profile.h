#pragma once

#include "core/converter.h"

namespace bmpconv::tileconv {

// Everything that makes the shared run tileconv's run.
[[nodiscard]] const ConverterProfile& Profile();

}  // namespace bmpconv::tileconv
