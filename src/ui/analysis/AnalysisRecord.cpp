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
  Cycles.reserve(Capacity + 1);
  Centres.reserve(Capacity + 1);
}

template <typename T>
void AnalysisRecord::Keep(std::vector<T>& column, const T& value) const {
  column.push_back(value);
  if (column.size() > Capacity) column.erase(column.begin());
}

void AnalysisRecord::Add(const GateReading& reading, double time, bool breakPhase) {
  if (breakPhase || !reading.Valid || reading.Warnings.Has(Warning::Gap)) {
    Cycles.clear();
    Centres.clear();
  }
  if (!reading.Valid) return;
  Keep(Kept, RecordedReading{time, reading.Frequency, reading.Uncertainty, reading.Used, reading.Warnings,
                             reading.LevelDbfs, reading.SnrDb});
  Keep(FrequencyColumn, reading.Frequency);
  const double centre = reading.Start + Tau0 / 2;
  if (Cycles.empty()) {
    FirstCycles = reading.Phase;
    FirstCentre = centre;
  }
  Keep(Cycles, reading.Phase - FirstCycles);
  Keep(Centres, centre - FirstCentre);
}

void AnalysisRecord::Clear() {
  Kept.clear();
  FrequencyColumn.clear();
  Cycles.clear();
  Centres.clear();
}

double AnalysisRecord::NominalOrMean() const {
  return Tavric::NominalOrMean(Nominal, FrequencyColumn);
}

std::optional<double> AnalysisRecord::FractionalDeviation() const {
  if (!Nominal || FrequencyColumn.empty()) return std::nullopt;
  return (Statistics().Mean - *Nominal) / *Nominal;
}

std::vector<double> AnalysisRecord::Phase() const {
  std::vector<double> x(Cycles.size());
  const double base = NominalOrMean();
  if (!(base > 0)) return {};
  // Cycles ahead of the base frequency's, turned into seconds.
  for (size_t i = 0; i < x.size(); ++i) x[i] = Cycles[i] / base - Centres[i];
  return x;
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
