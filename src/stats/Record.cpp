/*
 * Turns gate readings into the two things both programs keep: text rows of RecordColumns and a
 * phase record for the deviations. PhaseRecordOf and TimeErrorRecordOf share InRuns, which splits
 * the readings into continuous runs and asks a callback for each run's points. PhaseRecordOf's
 * callback derives time error from phase or from fractional frequency. TimeErrorRecordOf's
 * callback copies the matching slice of a given x. DeviationTable then hands the runs to the
 * statistics code.
 */
#include "stats/Record.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "highres/ReadingText.h"

namespace Tavric {

std::string IsoTime(double secondsSinceEpoch) {
  // Rounding to whole milliseconds first keeps the second and millisecond fields consistent:
  // 1.9996 s becomes 2000 ms and prints as :02.000.
  const auto milliseconds = static_cast<int64_t>(std::llround(secondsSinceEpoch * 1000));
  // Floor division so times before 1970 split correctly, as C++ division truncates toward zero:
  // -1500 ms gives (-1500 - 999) / 1000 = -2 s, leaving 500 ms to print.
  const int64_t seconds = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
  const auto whole = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&whole, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(milliseconds - seconds * 1000));
  return text;
}

double NominalOrMean(std::optional<double> nominal, std::span<const double> hz) {
  return nominal ? *nominal : Summarise(hz).Mean;
}

namespace {

// A measured level to a tenth of a decibel; nothing where none was measured (no noise seen
// gives an infinite SNR, which is no number either).
std::string Level(double db) {
  return std::isfinite(db) ? FixedText(db, 1, '.') : std::string();
}

}  // namespace

void AppendRow(const GateReading& reading, RowTime time, std::optional<double> nominal, char separator,
               std::string& out) {
  const int decimals = SupportedDecimals(reading.Uncertainty);
  // The fractional deviation needs a reading and a positive nominal; its decimals come from the
  // uncertainty scaled by the same nominal. Example: 10000050 Hz against 10000000 Hz gives 5e-6.
  const bool deviation = reading.Valid && nominal && *nominal > 0;
  const std::string fields[] = {
      time.SinceEpoch ? IsoTime(time.Seconds) : FixedText(time.Seconds, 3, '.'),
      reading.Valid ? FixedText(reading.Frequency, decimals, '.') : "",
      reading.Valid ? FixedText(reading.Uncertainty, decimals, '.') : "",
      deviation ? FixedText(reading.Frequency / *nominal - 1,
                            SupportedDecimals(reading.Uncertainty / *nominal), '.')
                : "",
      Level(reading.LevelDbfs),
      Level(reading.SnrDb),
      WarningNames(reading.Warnings),
      std::string(ToString(reading.Used)),
  };
  for (const std::string& field : fields) {
    // The separator goes only between fields, the first one being recognised by its address.
    if (&field != fields) out += separator;
    out += field;
  }
  out += '\n';
}

std::vector<double> FrequenciesOf(std::span<const GateReading> readings) {
  std::vector<double> hz;
  hz.reserve(readings.size());
  for (const GateReading& reading : readings)
    if (reading.Valid) hz.push_back(reading.Frequency);
  return hz;
}

namespace {

// Whether `reading` goes on from `previous` without a break: nothing lost between them, and its
// start where one gate after the previous one's.
bool Continues(const GateReading& previous, const GateReading& reading, double tau0) {
  // A start continues the run when it lies within half a gate of tau0 after the previous start:
  // with tau0 = 1 s, starts 10.0 and 11.4 continue, while 10.0 and 11.6 break.
  return !reading.Warnings.Has(Warning::Gap) && std::abs(reading.Start - previous.Start - tau0) < tau0 / 2;
}

std::vector<double> RunPhase(std::span<const GateReading> run, double tau0, double baseHz) {
  bool phased = true;
  // Phase is used only when every reading of the run has a finite one; a single NaN sends the
  // whole run down the frequency path.
  for (const GateReading& reading : run) phased = phased && std::isfinite(reading.Phase);
  if (phased) {
    std::vector<double> x(run.size());
    for (size_t k = 0; k < x.size(); ++k)
      x[k] = (run[k].Phase - run[0].Phase) / baseHz - static_cast<double>(k) * tau0;
    return x;
  }
  std::vector<double> y(run.size());
  for (size_t k = 0; k < y.size(); ++k) y[k] = run[k].Frequency / baseHz - 1;
  // Fractional frequency y = f / baseHz - 1 is summed into time error, giving one point more than
  // readings.
  return PhaseFromFrequency(y, tau0);
}

// Each run's [begin, end) handed to `run`, which answers its phase points.
template <typename Run>
PhaseRecord InRuns(std::span<const GateReading> readings, double tau0, Run run) {
  PhaseRecord record;
  record.Tau0 = tau0;
  size_t start = 0;
  // Adds the readings from start up to end as one run, skipping an empty range such as the one
  // between two invalid readings in a row.
  const auto close = [&](size_t end) {
    if (end > start) record.Runs.push_back(run(start, end));
  };
  for (size_t k = 0; k < readings.size(); ++k) {
    // An invalid reading ends the run before it and belongs to no run: the next one starts after
    // it.
    if (!readings[k].Valid) {
      close(k);
      start = k + 1;
    } else if (k > start && !Continues(readings[k - 1], readings[k], tau0)) {
      close(k);
      start = k;
    }
  }
  // The run still open at the end is closed here.
  close(readings.size());
  return record;
}

}  // namespace

PhaseRecord PhaseRecordOf(std::span<const GateReading> readings, double tau0, double baseHz) {
  return InRuns(readings, tau0, [&](size_t begin, size_t end) {
    return RunPhase(readings.subspan(begin, end - begin), tau0, baseHz);
  });
}

PhaseRecord TimeErrorRecordOf(std::span<const GateReading> readings, std::span<const double> x, double tau0) {
  return InRuns(readings, tau0, [&](size_t begin, size_t end) {
    // x is indexed like readings, so the run's slice is copied as it is, one point per reading.
    return std::vector<double>(x.begin() + static_cast<std::ptrdiff_t>(begin),
                               x.begin() + static_cast<std::ptrdiff_t>(end));
  });
}

std::vector<DeviationRow> DeviationTable(const PhaseRecord& record) {
  return DeviationTable(std::span<const std::vector<double>>(record.Runs), record.Tau0);
}

}  // namespace Tavric
