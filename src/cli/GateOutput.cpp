/*
 * Formats gate readings for tavric-count's output and tallies their warnings. AppendRecord builds
 * a reading series once, then writes the csv header, the readings in the chosen format and, with
 * --stats, the statistics over the same series. Text, csv and tsv give one line per reading, each
 * paired with the clock at the same index when clocks are given. Phase and freq instead print the
 * phase record of the whole series. WarningTally is fed one reading at a time through Add, and
 * Summary turns the counts into stderr lines once the readings are done.
 */
#include "cli/GateOutput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "highres/ReadingText.h"

namespace Tavric {

namespace {

// Empty for no value; "inf" for an SNR where no noise was seen at all.
std::string Fixed(double value, int decimals) {
  // NaN marks a value that was not measured, so its field or column stays empty instead of showing
  // "nan".
  if (std::isnan(value)) return "";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Finite values always use '.' as the decimal point, whatever the locale.
  return FixedText(value, decimals, '.');
}

std::string Scientific(double value, int digits) {
  char text[64];
  // Scientific with `digits` after the point: 1.5e-7 with 3 digits gives "1.500e-07". to_chars
  // writes no terminator, so the string ends at result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits);
  return std::string(text, result.ptr);
}

// "2026-12-14T10:00:01.500Z"
std::string IsoTime(double seconds) {
  // Rounding to whole milliseconds before splitting keeps the second and its fraction consistent:
  // 1.9996 s becomes 2000 ms, which is second 2 and ".000", not second 1 and ".1000".
  const long long millis = std::llround(seconds * 1000);
  const auto time = static_cast<std::time_t>(millis / 1000);
  std::tm fields{};
  // gmtime_r is reentrant and gives UTC, which matches the trailing Z.
  gmtime_r(&time, &fields);
  char text[48];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
  // The milliseconds and the Z are written straight after strftime's characters, over its
  // terminator.
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis % 1000));
  return text;
}

void AppendTextLine(const GateReading& reading, const ClockScale* clock, double reference,
                    const CountOptions& options, std::string& out) {
  if (reading.Valid) {
    out += UncertainReading(reading.Frequency, reading.Uncertainty, '.');
  } else {
    // An invalid reading whose clock exists but is not valid failed for lack of a reference.
    // Without a clock, it is just "no reading".
    out += clock != nullptr && !clock->Valid ? "no reference" : "no reading";
  }
  // Fractional deviation y = f / reference − 1. For example, 1000.001 Hz against 1000 Hz gives
  // 1.000e-06.
  if (options.Nominal && reading.Valid) out += "  y " + Scientific(reading.Frequency / reference - 1, 3);
  if (clock != nullptr && clock->Valid) out += "  clock " + Fixed(clock->ErrorPpm(), 3) + " ppm";
  if (!reading.Warnings.Empty()) out += "  [" + WarningNames(reading.Warnings) + "]";
  out += '\n';
}

void AppendColumns(const GateReading& reading, const ClockScale* clock, double reference,
                   std::optional<double> startTime, char separator, std::string& out) {
  // The columns follow the csv header's order. An invalid reading leaves its frequency,
  // uncertainty and deviation empty, so the column count never changes. With a file start time,
  // the time is that start plus the gate's offset in ISO UTC; otherwise it is seconds with 3
  // decimals.
  const std::string columns[] = {
      startTime ? IsoTime(*startTime + reading.Start) : Fixed(reading.Start, 3),
      reading.Valid ? Exact(reading.Frequency) : "",
      reading.Valid ? Exact(reading.Uncertainty) : "",
      reading.Valid ? Exact(reading.Frequency / reference - 1) : "",
      Fixed(reading.LevelDbfs, 1),
      Fixed(reading.SnrDb, 1),
      WarningNames(reading.Warnings),
      std::string(ToString(reading.Used)),
  };
  for (const std::string& column : columns) {
    // A separator goes before every column except the first, which is found by comparing addresses
    // with the array's start.
    if (&column != columns) out += separator;
    out += column;
  }
  // The clock column appears whenever a clock is passed. An invalid clock leaves it empty but
  // keeps its separator, so rows stay aligned with the header's clock_ppm.
  if (clock != nullptr) {
    out += separator;
    if (clock->Valid) out += Fixed(clock->ErrorPpm(), 3);
  }
  out += '\n';
}

}  // namespace

void AppendHeader(const CountOptions& options, std::string& out) {
  if (options.Format != OutputFormat::Csv) return;
  out += "time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,method";
  // clock_ppm is added exactly when the options are referenced, which matches the extra column
  // AppendColumns writes for each clock.
  out += options.Referenced() ? ",clock_ppm\n" : "\n";
}

void AppendReadings(std::span<const GateReading> readings, std::span<const ClockScale> clocks,
                    const ReadingSeries& series, std::optional<double> startTime, const CountOptions& options,
                    std::string& out) {
  const double reference = ReferenceHz(series, options);
  // Past the end of `clocks`, this gives null. An empty span, meaning no reference, therefore
  // gives no clock text or column.
  const auto clockOf = [&clocks](size_t k) { return k < clocks.size() ? &clocks[k] : nullptr; };
  switch (options.Format) {
    case OutputFormat::Text:
      for (size_t k = 0; k < readings.size(); ++k)
        AppendTextLine(readings[k], clockOf(k), reference, options, out);
      return;
    case OutputFormat::Csv:
    case OutputFormat::Tsv: {
      const char separator = options.Format == OutputFormat::Csv ? ',' : '\t';
      for (size_t k = 0; k < readings.size(); ++k)
        AppendColumns(readings[k], clockOf(k), reference, startTime, separator, out);
      return;
    }
    case OutputFormat::Phase:
    case OutputFormat::Freq: {
      // Phase and freq print no line per reading; both come from the phase record of the whole
      // series against the reference.
      const std::vector<double> x = PhaseRecord(series, reference);
      if (options.Format == OutputFormat::Phase) {
        for (const double value : x) out += Scientific(value, 12) + "\n";
      } else {
        // Each line is the change between successive phases over Tau0, so n phases give n − 1
        // lines. For example, phases 0 and 2e-9 with Tau0 1 s give 2.000000000000e-09.
        for (size_t k = 1; k < x.size(); ++k) out += Scientific((x[k] - x[k - 1]) / series.Tau0, 12) + "\n";
      }
      return;
    }
  }
}

void AppendRecord(std::span<const GateReading> readings, std::span<const ClockScale> clocks, double tau0,
                  std::optional<double> startTime, const CountOptions& options, std::string& out) {
  // The series is built once and shared by the readings and the statistics, in the order header,
  // readings, statistics.
  const ReadingSeries series = SeriesOf(readings, tau0);
  AppendHeader(options, out);
  AppendReadings(readings, clocks, series, startTime, options, out);
  if (options.Stats) AppendStatistics(series, options, out);
}

void WarningTally::Add(const GateReading& reading) {
  ++Gates;
  // Counts[k] lines up with AllWarnings[k], so one gate can add to several counts.
  for (size_t k = 0; k < std::size(AllWarnings); ++k)
    if (reading.Warnings.Has(AllWarnings[k])) ++Counts[k];
  // Keeps the highest safe trigger level any gate reported; 0 means none reported one.
  SafeLevel = std::max(SafeLevel, reading.SafeTriggerLevel);
  // These method counts are only reported for auto.
  if (reading.Used == Method::Fit) ++Fits;
  if (reading.Used == Method::Reciprocal) ++Reciprocals;
  if (reading.Used == Method::Harmonic) ++Harmonics;
}

std::vector<std::string> WarningTally::Summary(const CountOptions& options) const {
  std::vector<std::string> lines;
  const std::string of = " of " + std::to_string(Gates) + " gates";
  const std::string trigger = std::to_string(options.TriggerLevel);
  for (size_t k = 0; k < std::size(AllWarnings); ++k) {
    // Warnings never seen add no line.
    if (Counts[k] == 0) continue;
    const std::string in = " in " + std::to_string(Counts[k]) + of;
    switch (AllWarnings[k]) {
      case Warning::Gap:
        // substr(3) drops the leading " in". For example, " in 3 of 10 gates" becomes " 3 of 10
        // gates", so the line reads "samples missing before 3 of 10 gates".
        lines.push_back("samples missing before" + in.substr(3) + ": the phase record starts afresh there");
        break;
      case Warning::Clipped:
        lines.push_back("clipped" + in + ": lower the input level");
        break;
      case Warning::Weak:
        lines.push_back("weak signal" + in + ": the sampled peaks may stay inside the band of " + trigger +
                        ", or no tone stands out of the noise");
        break;
      case Warning::NoiseExits:
        lines.push_back("noise exits likely" + in + ": the trigger level " + trigger +
                        " lies within the noise; " +
                        (SafeLevel > 0 ? std::to_string(std::lround(SafeLevel)) + " or more would be safe"
                                       : "no trigger level separates the signal from the noise"));
        break;
      case Warning::Offset:
        lines.push_back("the signal leaves the band on one side only" + in + " (a DC offset?)");
        break;
      case Warning::Interference:
        lines.push_back(
            "interference or modulation" + in +
            ": what the model leaves is not noise; the uncertainty holds the disagreement within the gate");
        break;
      case Warning::Ringing:
        lines.push_back("irregular edges" + in +
                        ": ringing or noise counted as edges; raise the trigger level");
        break;
    }
  }
  // With auto, the fit and reciprocal counts are always listed, and the harmonic count only when
  // it is nonzero.
  if (options.Method == Method::Auto) {
    lines.push_back("auto: fit for " + std::to_string(Fits) + of + ", reciprocal for " +
                    std::to_string(Reciprocals) +
                    (Harmonics > 0 ? ", harmonic for " + std::to_string(Harmonics) : ""));
  }
  return lines;
}

}  // namespace Tavric
