#include "cli/StatsOutput.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/Writers.h"
#include "stats/Record.h"
#include "stats/Statistics.h"

namespace Tavric {

namespace {

// Twelve significant digits, '.' as the separator.
std::string Exact(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
  return std::string(text, result.ptr);
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Optional(const std::optional<double>& value) {
  return value ? Exact(*value) : "-";
}

// What the deviations of a record are: the Allan family of fractional frequency, the time
// deviation alone of a time error, or none.
enum class Deviations { Allan, TimeOnly, None };

struct Computed {
  Summary Spread;
  std::string Unit;  // of the spread's values
  std::optional<double> Nominal;
  Deviations Shown = Deviations::Allan;
  std::vector<DeviationRow> Rows;
};

Computed Compute(std::span<const GateReading> readings, double tau0, const CountOptions& options) {
  const std::vector<double> hz = FrequenciesOf(readings);
  Computed computed{Summarise(hz), "Hz", options.Nominal, Deviations::Allan, {}};
  computed.Rows = DeviationTable(PhaseRecordOf(readings, tau0, NominalOrMean(options.Nominal, hz)));
  return computed;
}

// A function's readings as the record core takes them: the value where a frequency goes, the
// breaks of the record (no reading, a gap, a hole in the times) kept.
std::vector<GateReading> AsRecord(std::span<const FunctionReading> readings) {
  std::vector<GateReading> record(readings.size());
  for (size_t k = 0; k < record.size(); ++k) {
    record[k].Index = readings[k].Index;
    record[k].Start = readings[k].Start;
    record[k].Frequency = readings[k].Value;
    record[k].Uncertainty = readings[k].Uncertainty;
    record[k].Phase = std::nan("");
    record[k].Warnings = readings[k].Warnings;
    record[k].Valid = readings[k].Valid;
  }
  return record;
}

// Ratio and period: fractional deviations from the mean, as of a frequency. Phase and interval:
// the time deviation of the time error they are (a phase of one turn is one period of the tone).
// Duty cycle and widths: their spread alone.
Computed Compute(std::span<const FunctionReading> readings, double tau0, CounterFunction function) {
  const std::vector<GateReading> record = AsRecord(readings);
  const std::vector<double> values = FrequenciesOf(record);
  Computed computed{Summarise(values), std::string(UnitOf(function)), std::nullopt, Deviations::None, {}};
  switch (function) {
    case CounterFunction::Ratio:
    case CounterFunction::Period:
      computed.Shown = Deviations::Allan;
      computed.Rows = DeviationTable(PhaseRecordOf(record, tau0, computed.Spread.Mean));
      break;
    case CounterFunction::Phase:
    case CounterFunction::Interval: {
      std::vector<double> x(readings.size());
      for (size_t k = 0; k < x.size(); ++k) {
        if (!readings[k].Valid) continue;  // a break in the record, no point of it
        x[k] = function == CounterFunction::Interval ? readings[k].Value
                                                     : readings[k].Value / 360 / readings[k].ToneHz;
      }
      computed.Shown = Deviations::TimeOnly;
      computed.Rows = DeviationTable(TimeErrorRecordOf(record, x, tau0));
      break;
    }
    case CounterFunction::Frequency:
    case CounterFunction::Duty:
    case CounterFunction::WidthPositive:
    case CounterFunction::WidthNegative:
    case CounterFunction::Totalize:
      break;
  }
  return computed;
}

std::string WithUnit(double value, const std::string& unit) {
  return Exact(value) + (unit.empty() ? "" : " " + unit);
}

void AppendText(const Computed& c, double tau0, std::string& out) {
  const std::pair<const char*, double> spread[] = {{"mean", c.Spread.Mean},
                                                   {"sd", c.Spread.Sd},
                                                   {"min", c.Spread.Min},
                                                   {"max", c.Spread.Max},
                                                   {"pp", c.Spread.PeakToPeak()}};
  out += "readings  " + std::to_string(c.Spread.Count) + ", " + Exact(tau0) + " s apart\n";
  for (const auto& [name, value] : spread) out += Padded(name, 10) + WithUnit(value, c.Unit) + "\n";
  if (c.Nominal) out += Padded("nominal", 10) + WithUnit(*c.Nominal, c.Unit) + "\n";
  if (c.Shown == Deviations::TimeOnly) {
    out += "(time deviation of the time error)\ntau s         tdev s\n";
    for (const DeviationRow& row : c.Rows) out += Padded(Exact(row.Tau), 14) + Optional(row.Tdev) + "\n";
  }
  if (c.Shown != Deviations::Allan) return;
  out += c.Nominal ? "(deviations from the nominal frequency)\n" : "(deviations from the mean)\n";
  out += "tau s         adev              oadev             mdev              tdev s\n";
  for (const DeviationRow& row : c.Rows) {
    out += Padded(Exact(row.Tau), 14) + Padded(Optional(row.Adev), 18) + Padded(Optional(row.Oadev), 18) +
           Padded(Optional(row.Mdev), 18) + Optional(row.Tdev) + "\n";
  }
}

void AppendTable(const Computed& c, double tau0, const CountOptions& options, char separator,
                 const std::string& file, std::string& out) {
  const auto line = [&](const std::string& name, const std::string& tau, const std::string& value) {
    if (options.Files.size() > 1) out += file + separator;
    out += name + separator + tau + separator + value + '\n';
  };
  line("count", "", std::to_string(c.Spread.Count));
  line("tau0", "", Exact(tau0));
  const std::pair<const char*, double> spread[] = {{"mean", c.Spread.Mean},
                                                   {"sd", c.Spread.Sd},
                                                   {"min", c.Spread.Min},
                                                   {"max", c.Spread.Max},
                                                   {"pp", c.Spread.PeakToPeak()}};
  for (const auto& [name, value] : spread) line(name, "", Exact(value));
  if (c.Nominal) line("nominal", "", Exact(*c.Nominal));
  if (c.Shown == Deviations::None) return;
  for (const DeviationRow& row : c.Rows) {
    const std::string tau = Exact(row.Tau);
    const bool all = c.Shown == Deviations::Allan;
    const std::pair<const char*, std::optional<double>> deviations[] = {
        {"adev", all ? row.Adev : std::nullopt},
        {"oadev", all ? row.Oadev : std::nullopt},
        {"mdev", all ? row.Mdev : std::nullopt},
        {"tdev", row.Tdev},
        {"oadev_error", all ? row.OadevError : std::nullopt},
        {"mdev_error", all ? row.MdevError : std::nullopt}};
    for (const auto& [name, value] : deviations)
      if (value) line(name, tau, Exact(*value));
  }
}

}  // namespace

void AppendStatisticsText(std::span<const GateReading> readings, double tau0, const CountOptions& options,
                          std::string& out) {
  AppendText(Compute(readings, tau0, options), tau0, out);
}

void AppendStatisticsText(std::span<const FunctionReading> readings, double tau0, const CountOptions& options,
                          std::string& out) {
  AppendText(Compute(readings, tau0, options.Function), tau0, out);
}

char StatisticsSeparator(const CountOptions& options) {
  return options.Format->Separator != 0 ? options.Format->Separator : ',';
}

void StatisticsHeader(char separator, const CountOptions& options, std::string& out) {
  if (options.Files.size() > 1) out += std::string("file") + separator;
  out += std::string("statistic") + separator + "tau_s" + separator + "value\n";
}

void AppendStatisticsTable(std::span<const GateReading> readings, double tau0, const CountOptions& options,
                           char separator, const std::string& file, std::string& out) {
  AppendTable(Compute(readings, tau0, options), tau0, options, separator, file, out);
}

void AppendStatisticsTable(std::span<const FunctionReading> readings, double tau0,
                           const CountOptions& options, char separator, const std::string& file,
                           std::string& out) {
  AppendTable(Compute(readings, tau0, options.Function), tau0, options, separator, file, out);
}

StatisticsFile::StatisticsFile(const CountOptions& options) {
  if (!options.StatsFile) return;
  File.reset(std::fopen(options.StatsFile->c_str(), "w"));
  if (!File) {
    Failure = *options.StatsFile + ": cannot write it: " + std::strerror(errno);
    return;
  }
  Out.emplace(File.get());
  std::string header;
  StatisticsHeader(StatisticsSeparator(options), options, header);
  Out->Append(header);
}

}  // namespace Tavric
