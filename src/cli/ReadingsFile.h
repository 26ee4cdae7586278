#pragma once

// Files of readings for their statistics, in each form we write them:
// - the recorder's data files: date TAB time TAB Hz, CR LF, in the locale's formats;
// - one frequency in Hz per line;
// - our csv (tavric-count's and the Analysis window's export): a header line names the columns;
//   the frequency is `frequency_hz` (or `freq`), the time `time` (seconds, or UTC in ISO 8601),
//   the flags `flags`.
// A row without a frequency, of 0 Hz, or flagged doubtful is left out, and a gap lies where it
// was; a row flagged only `gap` is kept, after a gap. Times must advance; a step of more than one
// and a half times the usual one is a gap too.
// Regular files, FIFOs and standard input ("-") are read as a stream, in lines of at most
// MaxLineBytes; a FIFO without a writer ends at once.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Tavric {

struct ReadingsFile {
  static constexpr size_t MaxLineBytes = 4096;

  std::vector<double> Hz;
  std::vector<size_t> GapsBefore;  // indices into Hz of the readings that follow a gap, ascending
  double Tau0 = 1;                 // seconds between readings: from the time stamps, else as given
  std::string Note;                // what was left out, for the user; empty when nothing was
  std::string Error;               // why the file could not be read; empty when it was
};

// `tau0` is used for files without time stamps.
[[nodiscard]] ReadingsFile ReadReadingsFile(const std::string& path, double tau0);

// Why statistics of `hz` against the nominal (else their mean) would be no numbers: fractional
// deviations whose squares overflow, or readings that differ while their deviations do not (a
// nominal so large that the differences fall below double precision). Empty when they are numbers.
[[nodiscard]] std::string DegenerateStatistics(const std::vector<double>& hz,
                                               std::optional<double> nominalHz);

}  // namespace Tavric
