#include "ui/analysis/AnalysisLog.h"

#include <charconv>
#include <cmath>

#include "highres/ReadingText.h"
#include "highres/SignalWarnings.h"
#include "ui/analysis/AnalysisRecord.h"

namespace Tavric {

namespace {

// Twelve significant digits, as the command line's csv writes them.
void AppendExact(double value, std::string& out) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
  out.append(text, result.ptr);
}

void AppendFixed(double value, std::string& out) {
  if (std::isnan(value)) return;
  if (std::isinf(value)) {
    out += value > 0 ? "inf" : "-inf";
    return;
  }
  out += FixedText(value, 1, '.');
}

}  // namespace

std::string AnalysisLogLine(const GateReading& reading, double time, std::optional<double> nominalHz) {
  std::string line = IsoTime(time);
  line += ',';
  if (reading.Valid) AppendExact(reading.Frequency, line);
  line += ',';
  if (reading.Valid) AppendExact(reading.Uncertainty, line);
  line += ',';
  if (reading.Valid && nominalHz && *nominalHz > 0) AppendExact(reading.Frequency / *nominalHz - 1, line);
  line += ',';
  AppendFixed(reading.LevelDbfs, line);
  line += ',';
  AppendFixed(reading.SnrDb, line);
  line += ',';
  line += WarningNames(reading.Warnings);
  line += ',';
  line += ToString(reading.Used);
  return line;
}

int AnalysisLog::Start(const std::string& name) {
  File.Assign(name);
  File.SetLineEnd(LineEnd::Lf);
  if (const int result = File.OpenWrite(); result != 0) return result;
  if (const int result = File.WriteLine(AnalysisLogHeader); result != 0) {
    Stop();
    return result;
  }
  return 0;
}

int AnalysisLog::Write(const GateReading& reading, double time, std::optional<double> nominalHz) {
  if (!Active()) return 0;
  Line = AnalysisLogLine(reading, time, nominalHz);
  const int result = File.WriteLine(Line);
  if (result != 0) Stop();
  return result;
}

void AnalysisLog::Stop() {
  if (Active()) static_cast<void>(File.Close());
}

}  // namespace Tavric
