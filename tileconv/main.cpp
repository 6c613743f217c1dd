// tileconv: a 256-colour BMP to a linear sequence of 16x16 tiles and a
// palette file.
#include "core/program.h"
#include "tileconv/profile.h"

namespace bmpconv {

void StartProgram(Platform& platform) { RunConversion(tileconv::Profile(), platform); }

}  // namespace bmpconv
