/*
 * Keeps a rolling window of one counter function's readings in four columns and builds its phase
 * or time-error record on demand. Each Add turns a gate into a Series entry, with a time error
 * beside it in TimeErrors, and, when the gate is valid, a kept reading plus its value in Kept and
 * ValueColumn; Append pushes them through Keep, which drops the oldest past Capacity. PhaseRuns
 * picks the record by DeviationsOf(Measured), Phase and PhaseFile take its last run, and Csv
 * writes the kept readings back through the shared row writers.
 */
#include "ui/analysis/AnalysisRecord.h"

#include <charconv>
#include <cmath>

#include "highres/functions/Period.h"
#include "stats/FunctionRecord.h"
#include "stats/FunctionRow.h"
#include "stats/Record.h"

namespace Tavric {

namespace {

// The shortest text that reads back as the same double, with a point.
void AppendNumber(std::string& out, double value) {
  // std::to_chars without a format writes the shortest form that reads back exactly; no double
  // needs more than 24 characters, so 32 leave room.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// A frequency reading kept with `value` (the frequency, or its period) in place of its frequency.
RecordedReading KeptOf(const GateReading& reading, double time, double value, double uncertainty) {
  // Count, Doubtful and Flags keep their defaults: they belong to the other functions.
  RecordedReading kept;
  kept.Time = time;
  kept.Value = value;
  kept.Uncertainty = uncertainty;
  kept.Used = reading.Used;
  kept.Warnings = reading.Warnings;
  kept.LevelDbfs = reading.LevelDbfs;
  kept.SnrDb = reading.SnrDb;
  return kept;
}

}  // namespace

AnalysisRecord::AnalysisRecord(double gateSeconds, size_t capacity, CounterFunction function)
    : Tau0(gateSeconds), Capacity(capacity), Measured(function) {
  // One more than kept: a new value goes in before the oldest goes out.
  Kept.reserve(Capacity + 1);
  ValueColumn.reserve(Capacity + 1);
  // A break and a reading come in together at most.
  Series.reserve(Capacity + 2);
  TimeErrors.reserve(Capacity + 2);
}

template <typename T>
void AnalysisRecord::Keep(std::vector<T>& column, const T& value) const {
  // Push first, then drop the front, so a column peaks at Capacity + 1 and settles at Capacity;
  // with a capacity of 0 every value goes at once.
  column.push_back(value);
  if (column.size() > Capacity) column.erase(column.begin());
}

void AnalysisRecord::Append(const GateReading& series, double timeError,
                            const std::optional<RecordedReading>& kept, bool breakPhase) {
  // The marker is an invalid GateReading that splits the runs at this point; its 0 keeps
  // TimeErrors aligned with Series. With nothing before it, there is nothing to split.
  if (breakPhase && !Series.empty()) {
    GateReading scaleChanged;
    scaleChanged.Valid = false;
    Keep(Series, scaleChanged);
    Keep(TimeErrors, 0.0);
  }
  Keep(Series, series);
  Keep(TimeErrors, timeError);
  // Invalid gates still enter Series, where they break the runs, but never Kept or ValueColumn, so
  // Statistics and Csv see only valid readings.
  if (!kept) return;
  Keep(Kept, *kept);
  Keep(ValueColumn, kept->Value);
}

void AnalysisRecord::Add(const GateReading& reading, double time, bool breakPhase) {
  if (Measured == CounterFunction::Period) {
    // Its series holds the periods, as tavric-count's record of a period does.
    const FunctionReading period = PeriodOf(reading);
    std::optional<RecordedReading> kept;
    if (period.Valid) kept = KeptOf(reading, time, period.Value, period.Uncertainty);
    Append(AsRecordReading(period), 0, kept, breakPhase);
    return;
  }
  std::optional<RecordedReading> kept;
  if (reading.Valid) kept = KeptOf(reading, time, reading.Frequency, reading.Uncertainty);
  Append(reading, 0, kept, breakPhase);
}

void AnalysisRecord::Add(const FunctionReading& reading, double time, bool breakPhase) {
  std::optional<RecordedReading> kept;
  if (reading.Valid) {
    kept = RecordedReading();
    kept->Time = time;
    kept->Value = reading.Value;
    kept->Uncertainty = reading.Uncertainty;
    kept->Warnings = reading.Warnings;
    kept->Count = reading.Count;
    kept->Doubtful = reading.Doubtful;
    kept->Flags = reading.Flags;
  }
  // TimeErrorOf supplies the time error beside the entry; Used, LevelDbfs and SnrDb stay at their
  // defaults here.
  Append(AsRecordReading(reading), TimeErrorOf(reading, Measured), kept, breakPhase);
}

void AnalysisRecord::Clear() {
  Kept.clear();
  ValueColumn.clear();
  Series.clear();
  TimeErrors.clear();
}

double AnalysisRecord::NominalOrMean() const {
  // The nominal value counts only for frequency; every other function falls back to the mean of
  // ValueColumn.
  return Tavric::NominalOrMean(Measured == CounterFunction::Frequency ? Nominal : std::nullopt, ValueColumn);
}

std::optional<double> AnalysisRecord::FractionalDeviation() const {
  // Example: a mean of 10 000 000.5 Hz against a nominal 10 MHz gives 5e-8.
  if (Measured != CounterFunction::Frequency || !Nominal || ValueColumn.empty()) return std::nullopt;
  return (Statistics().Mean - *Nominal) / *Nominal;
}

PhaseRecord AnalysisRecord::PhaseRuns() const {
  switch (DeviationsOf(Measured)) {
    case FunctionDeviations::Allan: {
      const double base = NominalOrMean();
      // Written negated so that zero, negative and NaN bases all fall through to the empty record.
      if (!(base > 0)) break;
      return PhaseRecordOf(Series, Tau0, base);
    }
    case FunctionDeviations::TimeOnly:
      return TimeErrorRecordOf(Series, TimeErrors, Tau0);
    case FunctionDeviations::None:
      break;
  }
  // An empty record still carries Tau0.
  return PhaseRecord{{}, Tau0};
}

std::vector<double> AnalysisRecord::Phase() const {
  PhaseRecord record = PhaseRuns();
  // The last run is moved out of the local record rather than copied.
  return record.Runs.empty() ? std::vector<double>{} : std::move(record.Runs.back());
}

std::string AnalysisRecord::Csv() const {
  const bool frequency = Measured == CounterFunction::Frequency;
  std::string out(frequency ? RecordColumns : FunctionColumns);
  out += '\n';
  for (const RecordedReading& r : Kept) {
    if (frequency) {
      // Every kept reading was valid when kept, hence Valid; AppendRow also gets Nominal for its
      // columns.
      GateReading reading;
      reading.Frequency = r.Value;
      reading.Uncertainty = r.Uncertainty;
      reading.Used = r.Used;
      reading.Warnings = r.Warnings;
      reading.LevelDbfs = r.LevelDbfs;
      reading.SnrDb = r.SnrDb;
      reading.Valid = true;
      AppendRow(reading, RowTime{r.Time, true}, Nominal, ',', out);
    } else {
      AppendFunctionRow(FunctionReadingOf(r), Measured, RowTime{r.Time, true}, ',', out);
    }
  }
  return out;
}

std::string AnalysisRecord::PhaseFile() const {
  std::string out;
  // Only the last run is written, not every run of PhaseRuns.
  for (const double x : Phase()) {
    AppendNumber(out, x);
    out += '\n';
  }
  return out;
}

FunctionReading FunctionReadingOf(const RecordedReading& kept) {
  FunctionReading reading;
  reading.Value = kept.Value;
  reading.Uncertainty = kept.Uncertainty;
  reading.Count = kept.Count;
  reading.Doubtful = kept.Doubtful;
  reading.Flags = kept.Flags;
  reading.Warnings = kept.Warnings;
  reading.Valid = true;
  return reading;
}

}  // namespace Tavric
