/*
 * Writes each reading to an open TextFile as one csv line. Start opens the file and writes the
 * header that fits the function. Both Write overloads build the line in the reused Line buffer and
 * hand it to WriteLine. Any failed write closes the file, so Active turns false and every later
 * Write returns 0 without touching it.
 */
#include "ui/analysis/AnalysisLog.h"

#include "highres/functions/Period.h"
#include "stats/FunctionRow.h"
#include "stats/Record.h"

namespace Tavric {

std::string AnalysisLogLine(const GateReading& reading, double time, std::optional<double> nominalHz) {
  std::string line;
  AppendRow(reading, {time, true}, nominalHz, ',', line);
  line.pop_back();  // its LF: the file adds the line end
  return line;
}

int AnalysisLog::Start(const std::string& name, CounterFunction function) {
  Logged = function;
  File.Assign(name);
  File.SetLineEnd(LineEnd::Lf);
  if (const int result = File.OpenWrite(); result != 0) return result;
  if (const int result =
          File.WriteLine(function == CounterFunction::Frequency ? RecordColumns : FunctionColumns);
      result != 0) {
    Stop();
    return result;
  }
  return 0;
}

int AnalysisLog::Write(const GateReading& reading, double time, std::optional<double> nominalHz) {
  if (!Active()) return 0;
  // A period log turns the gate reading into its period with PeriodOf and writes it through the
  // function-row overload, matching the FunctionColumns header that Start wrote for any function
  // but frequency.
  if (Logged == CounterFunction::Period) return Write(PeriodOf(reading), time);
  Line = AnalysisLogLine(reading, time, nominalHz);
  return WriteLine();
}

int AnalysisLog::Write(const FunctionReading& reading, double time) {
  if (!Active()) return 0;
  Line.clear();
  AppendFunctionRow(reading, Logged, {time, true}, ',', Line);
  Line.pop_back();
  return WriteLine();
}

int AnalysisLog::WriteLine() {
  const int result = File.WriteLine(Line);
  if (result != 0) Stop();
  return result;
}

void AnalysisLog::Stop() {
  if (Active()) static_cast<void>(File.Close());
}

}  // namespace Tavric
