#include "cli/StatsOutput.h"

#include <charconv>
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

struct Computed {
  Summary Spread;
  double BaseHz = 0;  // the nominal frequency, else the mean
  std::vector<DeviationRow> Rows;
};

Computed Compute(std::span<const GateReading> readings, double tau0, const CountOptions& options) {
  const std::vector<double> hz = FrequenciesOf(readings);
  Computed computed{Summarise(hz), NominalOrMean(options.Nominal, hz), {}};
  computed.Rows = DeviationTable(PhaseRecordOf(readings, tau0, computed.BaseHz));
  return computed;
}

}  // namespace

void AppendStatisticsText(std::span<const GateReading> readings, double tau0, const CountOptions& options,
                          std::string& out) {
  const Computed c = Compute(readings, tau0, options);
  const std::pair<const char*, double> spread[] = {{"mean", c.Spread.Mean},
                                                   {"sd", c.Spread.Sd},
                                                   {"min", c.Spread.Min},
                                                   {"max", c.Spread.Max},
                                                   {"pp", c.Spread.PeakToPeak()}};
  out += "readings  " + std::to_string(c.Spread.Count) + ", " + Exact(tau0) + " s apart\n";
  for (const auto& [name, value] : spread) out += Padded(name, 10) + Exact(value) + " Hz\n";
  if (options.Nominal) out += Padded("nominal", 10) + Exact(*options.Nominal) + " Hz\n";
  out += options.Nominal ? "(deviations from the nominal frequency)\n" : "(deviations from the mean)\n";
  out += "tau s         adev              oadev             mdev              tdev s\n";
  for (const DeviationRow& row : c.Rows) {
    out += Padded(Exact(row.Tau), 14) + Padded(Optional(row.Adev), 18) + Padded(Optional(row.Oadev), 18) +
           Padded(Optional(row.Mdev), 18) + Optional(row.Tdev) + "\n";
  }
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
  const Computed c = Compute(readings, tau0, options);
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
  if (options.Nominal) line("nominal", "", Exact(*options.Nominal));
  for (const DeviationRow& row : c.Rows) {
    const std::string tau = Exact(row.Tau);
    const std::pair<const char*, const std::optional<double>&> deviations[] = {
        {"adev", row.Adev}, {"oadev", row.Oadev}, {"mdev", row.Mdev}, {"tdev", row.Tdev}};
    for (const auto& [name, value] : deviations)
      if (value) line(name, tau, Exact(*value));
  }
}

}  // namespace Tavric
