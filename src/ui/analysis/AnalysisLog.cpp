#include "ui/analysis/AnalysisLog.h"

#include "stats/Record.h"

namespace Tavric {

std::string AnalysisLogLine(const GateReading& reading, double time, std::optional<double> nominalHz) {
  std::string line;
  AppendRow(reading, {time, true}, nominalHz, ',', line);
  line.pop_back();  // its LF: the file adds the line end
  return line;
}

int AnalysisLog::Start(const std::string& name) {
  File.Assign(name);
  File.SetLineEnd(LineEnd::Lf);
  if (const int result = File.OpenWrite(); result != 0) return result;
  if (const int result = File.WriteLine(RecordColumns); result != 0) {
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
