/*
 * Turns a record's readings into statistics and writes them either as a text block or as a
 * separated table. Each public entry first calls a Compute overload, which reduces frequency
 * readings or counter-function readings to one Computed value: the spread, its unit, an optional
 * nominal, which deviations apply and the rows of deviations per tau. AppendText and AppendTable
 * only format that value, so both outputs show the same numbers. StatisticsFile opens the
 * --stats-file target and writes the table's header once, before any rows are appended through its
 * buffer.
 */
#include "cli/StatsOutput.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/Writers.h"
#include "stats/FunctionRecord.h"
#include "stats/Record.h"
#include "stats/Statistics.h"

namespace Tavric {

namespace {

// Twelve significant digits, '.' as the separator.
std::string Exact(double value) {
  // The text is not null-terminated; result.ptr marks its end. For example, 0.1 becomes "0.1" and
  // 1e-15 becomes "1e-15".
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
  return std::string(text, result.ptr);
}

std::string Padded(std::string text, size_t width) {
  // Pads on the right and never cuts: "mean" at width 10 gains six spaces, while a longer text is
  // kept whole and pushes the later columns right.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Optional(const std::optional<double>& value) {
  // A deviation that could not be taken prints as "-", so no column of the text table is left
  // empty.
  return value ? Exact(*value) : "-";
}

// One record's statistics, ready to format. Shown decides which deviation block AppendText prints,
// and each value in Rows may be absent.
struct Computed {
  Summary Spread;
  std::string Unit;  // of the spread's values
  std::optional<double> Nominal;
  FunctionDeviations Shown = FunctionDeviations::Allan;
  std::vector<DeviationRow> Rows;
};

Computed Compute(std::span<const GateReading> readings, double tau0, const CountOptions& options) {
  // The spread is of the frequencies in Hz. The phase record is taken against --nominal or,
  // without one, the mean of these same frequencies. Shown is always Allan here.
  const std::vector<double> hz = FrequenciesOf(readings);
  Computed computed{Summarise(hz), "Hz", options.Nominal, FunctionDeviations::Allan, {}};
  computed.Rows = DeviationTable(PhaseRecordOf(readings, tau0, NominalOrMean(options.Nominal, hz)));
  return computed;
}

// Ratio and period: fractional deviations from the mean, as of a frequency. Phase and interval:
// the time deviation of the time error they are (a phase of one turn is one period of the tone).
// Duty cycle and widths: their spread alone.
Computed Compute(std::span<const FunctionReading> readings, double tau0, CounterFunction function) {
  // Only valid readings enter the spread, but FunctionPhaseRecordOf receives the whole span.
  // Nominal stays empty, so neither a nominal line nor "from the nominal" is printed for a
  // function.
  std::vector<double> values;
  for (const FunctionReading& reading : readings)
    if (reading.Valid) values.push_back(reading.Value);
  Computed computed{
      Summarise(values), std::string(UnitOf(function)), std::nullopt, DeviationsOf(function), {}};
  computed.Rows = FunctionDeviationTable(FunctionPhaseRecordOf(readings, tau0, function), function);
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
  // For example, 100 readings at a tau0 of 1 print "readings  100, 1 s apart".
  out += "readings  " + std::to_string(c.Spread.Count) + ", " + Exact(tau0) + " s apart\n";
  for (const auto& [name, value] : spread) out += Padded(name, 10) + WithUnit(value, c.Unit) + "\n";
  if (c.Nominal) out += Padded("nominal", 10) + WithUnit(*c.Nominal, c.Unit) + "\n";
  // TimeOnly prints tau and tdev alone and then stops at the next check. Any value other than
  // Allan or TimeOnly prints the spread only.
  if (c.Shown == FunctionDeviations::TimeOnly) {
    out += "(time deviation of the time error)\ntau s         tdev s\n";
    for (const DeviationRow& row : c.Rows) out += Padded(Exact(row.Tau), 14) + Optional(row.Tdev) + "\n";
  }
  if (c.Shown != FunctionDeviations::Allan) return;
  // Says which reference the deviations were taken from, matching the choice made in Compute.
  out += c.Nominal ? "(deviations from the nominal frequency)\n" : "(deviations from the mean)\n";
  out += "tau s         adev              oadev             mdev              tdev s\n";
  for (const DeviationRow& row : c.Rows) {
    out += Padded(Exact(row.Tau), 14) + Padded(Optional(row.Adev), 18) + Padded(Optional(row.Oadev), 18) +
           Padded(Optional(row.Mdev), 18) + Optional(row.Tdev) + "\n";
  }
}

void AppendTable(const Computed& c, double tau0, const CountOptions& options, char separator,
                 const std::string& file, std::string& out) {
  // The file name leads a line only when several files are read, matching the "file" column that
  // StatisticsHeader adds.
  const auto line = [&](const std::string& name, const std::string& tau, const std::string& value) {
    if (options.Files.size() > 1) out += file + separator;
    out += name + separator + tau + separator + value + '\n';
  };
  // Count, tau0 and the spread have no tau, so their tau field is left empty.
  line("count", "", std::to_string(c.Spread.Count));
  line("tau0", "", Exact(tau0));
  const std::pair<const char*, double> spread[] = {{"mean", c.Spread.Mean},
                                                   {"sd", c.Spread.Sd},
                                                   {"min", c.Spread.Min},
                                                   {"max", c.Spread.Max},
                                                   {"pp", c.Spread.PeakToPeak()}};
  for (const auto& [name, value] : spread) line(name, "", Exact(value));
  if (c.Nominal) line("nominal", "", Exact(*c.Nominal));
  for (const DeviationRow& row : c.Rows) {
    const std::string tau = Exact(row.Tau);
    // The pairs refer to the row's own optionals. Only present values make lines, so a tau with
    // adev alone gives one line. The table prints whatever the rows hold, whatever Shown says.
    const std::pair<const char*, const std::optional<double>&> deviations[] = {
        {"adev", row.Adev},
        {"oadev", row.Oadev},
        {"mdev", row.Mdev},
        {"tdev", row.Tdev},
        {"oadev_error", row.OadevError},
        {"mdev_error", row.MdevError}};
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

// Writers without a separator (text, phase and freq have 0) fall back to a comma; tsv keeps its
// TAB.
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
  // Without --stats-file, File and Out stay empty, so Buffer() returns null and Error() stays
  // empty.
  if (!options.StatsFile) return;
  File.reset(std::fopen(options.StatsFile->c_str(), "w"));
  if (!File) {
    // errno is read straight after the failed fopen, before any other call can change it.
    Failure = *options.StatsFile + ": cannot write it: " + std::strerror(errno);
    return;
  }
  // Out is declared after File, so it is destroyed before the file is closed.
  Out.emplace(File.get());
  std::string header;
  StatisticsHeader(StatisticsSeparator(options), options, header);
  Out->Append(header);
}

}  // namespace Tavric
