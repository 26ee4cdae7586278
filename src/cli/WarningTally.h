#pragma once

// What the readings' warnings add up to, said on stderr once a record ends.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CountOptions.h"
#include "highres/GateAnalyser.h"

namespace Tavric {

class WarningTally {
 public:
  void Add(const GateReading& reading);
  // One line for each warning seen, and for auto the methods it chose; empty when all is well.
  [[nodiscard]] std::vector<std::string> Summary(const CountOptions& options) const;

 private:
  int64_t Gates = 0;
  std::array<int64_t, std::size(AllWarnings)> Counts{};
  double SafeLevel = 0;
  int64_t Fits = 0, Reciprocals = 0, Harmonics = 0;
};

}  // namespace Tavric
