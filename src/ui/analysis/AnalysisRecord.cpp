#include "ui/analysis/AnalysisRecord.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "stats/Record.h"

namespace Tavric {

namespace {

// The shortest text that reads back as the same double, with a point.
void AppendNumber(std::string& out, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

}  // namespace

AnalysisRecord::AnalysisRecord(double gateSeconds, size_t capacity) : Tau0(gateSeconds), Capacity(capacity) {
  // One more than kept: a new value goes in before the oldest goes out.
  Kept.reserve(Capacity + 1);
  FrequencyColumn.reserve(Capacity + 1);
  // A break and a reading come in together at most.
  Series.reserve(Capacity + 2);
}

template <typename T>
void AnalysisRecord::Keep(std::vector<T>& column, const T& value) const {
  column.push_back(value);
  if (column.size() > Capacity) column.erase(column.begin());
}

void AnalysisRecord::Add(const GateReading& reading, double time, bool breakPhase) {
  if (breakPhase && !Series.empty()) {
    GateReading scaleChanged;
    scaleChanged.Valid = false;
    Keep(Series, scaleChanged);
  }
  Keep(Series, reading);
  if (!reading.Valid) return;
  Keep(Kept, RecordedReading{time, reading.Frequency, reading.Uncertainty, reading.Used, reading.Warnings,
                             reading.LevelDbfs, reading.SnrDb});
  Keep(FrequencyColumn, reading.Frequency);
}

void AnalysisRecord::Clear() {
  Kept.clear();
  FrequencyColumn.clear();
  Series.clear();
}

double AnalysisRecord::NominalOrMean() const {
  return Tavric::NominalOrMean(Nominal, FrequencyColumn);
}

std::optional<double> AnalysisRecord::FractionalDeviation() const {
  if (!Nominal || FrequencyColumn.empty()) return std::nullopt;
  return (Statistics().Mean - *Nominal) / *Nominal;
}

PhaseRecord AnalysisRecord::PhaseRuns() const {
  const double base = NominalOrMean();
  if (!(base > 0)) return PhaseRecord{{}, Tau0};
  return PhaseRecordOf(Series, Tau0, base);
}

std::vector<double> AnalysisRecord::Phase() const {
  PhaseRecord record = PhaseRuns();
  return record.Runs.empty() ? std::vector<double>{} : std::move(record.Runs.back());
}

std::string AnalysisRecord::Csv() const {
  std::string out(RecordColumns);
  out += '\n';
  for (const RecordedReading& r : Kept) {
    GateReading reading;
    reading.Frequency = r.Frequency;
    reading.Uncertainty = r.Uncertainty;
    reading.Used = r.Used;
    reading.Warnings = r.Warnings;
    reading.LevelDbfs = r.LevelDbfs;
    reading.SnrDb = r.SnrDb;
    reading.Valid = true;
    AppendRow(reading, RowTime{r.Time, true}, Nominal, ',', out);
  }
  return out;
}

std::string AnalysisRecord::PhaseFile() const {
  std::string out;
  for (const double x : Phase()) {
    AppendNumber(out, x);
    out += '\n';
  }
  return out;
}

}  // namespace Tavric
