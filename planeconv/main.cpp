// planeconv: a 256-colour BMP to 1 to 8 raw bitplanes and a palette file.
#include "core/program.h"
#include "planeconv/profile.h"

namespace bmpconv {

void StartProgram(Platform& platform) { RunConversion(planeconv::Profile(), platform); }

}  // namespace bmpconv
