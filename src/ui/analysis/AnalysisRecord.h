#pragma once

// What the Analysis window keeps of a run: the last day of high-resolution readings (86 400 at
// one a second) and the phase record they carry, in runs broken as tavric-count breaks its own
// (stats/Record.h), with the statistics and Allan deviations of both.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "highres/GateAnalyser.h"
#include "stats/Record.h"
#include "stats/Statistics.h"

namespace Tavric {

struct RecordedReading {
  double Time = 0;         // the gate's start, seconds since 1970-01-01 UTC
  double Frequency = 0;    // Hz
  double Uncertainty = 0;  // Hz
  Tavric::Method Used = Method::Fit;
  WarningSet Warnings;
  double LevelDbfs = 0;
  double SnrDb = 0;
};

class AnalysisRecord {
 public:
  static constexpr size_t DayOfSeconds = 86400;

  // Holds the newest `capacity` readings; room for them is reserved at once.
  explicit AnalysisRecord(double gateSeconds, size_t capacity = DayOfSeconds);

  // A finished gate that started at `time`. Readings without a frequency are not kept and break
  // the phase record, as do gaps; so does `breakPhase` (the scale of the readings changed).
  // Cheap: the phase record is made when asked for.
  void Add(const GateReading& reading, double time, bool breakPhase = false);
  void Clear();

  // The nominal frequency the fractional deviations are taken from; none: the mean.
  void SetNominal(std::optional<double> hz) { Nominal = hz; }
  [[nodiscard]] std::optional<double> NominalHz() const { return Nominal; }

  [[nodiscard]] double GateSeconds() const { return Tau0; }
  [[nodiscard]] const std::vector<RecordedReading>& Readings() const { return Kept; }
  [[nodiscard]] std::span<const double> Frequencies() const { return FrequencyColumn; }
  [[nodiscard]] Summary Statistics() const { return Summarise(FrequencyColumn); }
  // The frequency the fractional deviations refer to: the nominal one, else the mean.
  [[nodiscard]] double NominalOrMean() const;
  // (mean - nominal) / nominal; nothing without a nominal frequency or a reading.
  [[nodiscard]] std::optional<double> FractionalDeviation() const;

  // The time error x (seconds) of the kept readings against NominalOrMean(), in runs, GateSeconds()
  // apart; nothing without a positive base frequency.
  [[nodiscard]] PhaseRecord PhaseRuns() const;
  // The last run of PhaseRuns(): the phase record since the last break.
  [[nodiscard]] std::vector<double> Phase() const;

  // The readings table of tavric-count's csv (RecordColumns), ISO 8601 UTC times, LF line ends.
  [[nodiscard]] std::string Csv() const;
  // One time error per line, in seconds: the single-column phase file of stability programs.
  [[nodiscard]] std::string PhaseFile() const;

 private:
  template <typename T>
  void Keep(std::vector<T>& column, const T& value) const;

  double Tau0;
  size_t Capacity;
  std::optional<double> Nominal;
  std::vector<RecordedReading> Kept;
  std::vector<double> FrequencyColumn;
  // The newest gates, those without a frequency too, and one without a frequency where the scale
  // changed: what the phase record is made from.
  std::vector<GateReading> Series;
};

}  // namespace Tavric
