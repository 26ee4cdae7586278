// The readings parser of --readings on any file: it reads readings or says why not, never both
// nothing.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "InputFile.h"
#include "Require.h"
#include "cli/ReadingsFile.h"

using Tavric::Fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tavric::Fuzz::InputFile file;
  const Tavric::ReadingsFile readings = Tavric::ReadReadingsFile(file.Hold(data, size), 1);
  Require(!readings.Hz.empty() || !readings.Error.empty(), "no readings come with a reason");
  if (readings.Error.empty()) {
    for (const double hz : readings.Hz) Require(std::isfinite(hz), "a reading is finite");
    Require(readings.Tau0 > 0 && std::isfinite(readings.Tau0), "the step between readings is positive");
  }
  return 0;
}
