#include "ui/analysis/AnalysisRecord.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace Tavric {

namespace {

// The shortest text that reads back as the same double, with a point.
void AppendNumber(std::string& out, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

}  // namespace

std::string IsoTime(double secondsSinceEpoch) {
  const auto milliseconds = static_cast<int64_t>(std::llround(secondsSinceEpoch * 1000));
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
  Keep(Kept, RecordedReading{time, reading.Frequency, reading.Uncertainty, reading.Used, reading.Warnings});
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

double AnalysisRecord::Reference() const {
  return Nominal ? *Nominal : Statistics().Mean;
}

std::optional<double> AnalysisRecord::FractionalDeviation() const {
  if (!Nominal || FrequencyColumn.empty()) return std::nullopt;
  return (Statistics().Mean - *Nominal) / *Nominal;
}

std::vector<double> AnalysisRecord::Phase() const {
  std::vector<double> x(Cycles.size());
  const double reference = Reference();
  if (!(reference > 0)) return {};
  // Cycles ahead of the reference's, turned into seconds.
  for (size_t i = 0; i < x.size(); ++i) x[i] = Cycles[i] / reference - Centres[i];
  return x;
}

std::string AnalysisRecord::Csv() const {
  std::string out = "time,frequency_hz,uncertainty_hz,fractional_deviation,method,flags\r\n";
  const double reference = Reference();
  for (const RecordedReading& r : Kept) {
    out += IsoTime(r.Time);
    out += ',';
    AppendNumber(out, r.Frequency);
    out += ',';
    AppendNumber(out, r.Uncertainty);
    out += ',';
    AppendNumber(out, (r.Frequency - reference) / reference);
    out += ',';
    out += ToString(r.Used);
    out += ',';
    out += WarningNames(r.Warnings);
    out += "\r\n";
  }
  return out;
}

std::string AnalysisRecord::PhaseFile() const {
  std::string out;
  for (const double x : Phase()) {
    AppendNumber(out, x);
    out += "\r\n";
  }
  return out;
}

}  // namespace Tavric
