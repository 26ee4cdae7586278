#pragma once

// Files of readings for their statistics: the recorder's data files as the window writes them
// (date TAB time TAB Hz, CR LF, in the locale's formats) or one frequency in Hz per line.

#include <string>
#include <vector>

namespace Tavric {

struct ReadingsFile {
  std::vector<double> Hz;
  double Tau0 = 1;    // seconds between readings: from the time stamps, else as given
  std::string Error;  // why the file could not be read; empty when it was
};

// `tau0` is used for files without time stamps.
[[nodiscard]] ReadingsFile ReadReadingsFile(const std::string& path, double tau0);

}  // namespace Tavric
