#include "cli/StatsOutput.h"

#include <charconv>
#include <cmath>

#include "stats/Statistics.h"

namespace Tavric {

std::string Exact(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
  return std::string(text, result.ptr);
}

ReadingSeries SeriesOf(std::span<const GateReading> readings, double tau0) {
  ReadingSeries series;
  series.Tau0 = tau0;
  bool phaseWhole = true;
  for (const GateReading& reading : readings) {
    if (!reading.Valid) {
      phaseWhole = false;
      continue;
    }
    series.Hz.push_back(reading.Frequency);
    if (std::isnan(reading.Phase) || reading.Warnings.Has(Warning::Gap)) phaseWhole = false;
    series.Phase.push_back(reading.Phase);
  }
  // A missing gate leaves the cycles across it unknown: the readings' frequencies stand in.
  if (!phaseWhole) series.Phase.clear();
  return series;
}

double ReferenceHz(const ReadingSeries& series, const CountOptions& options) {
  if (options.Nominal) return *options.Nominal;
  return Summarise(series.Hz).Mean;
}

std::vector<double> PhaseRecord(const ReadingSeries& series, double referenceHz) {
  if (!series.Phase.empty()) {
    std::vector<double> x(series.Phase.size());
    for (size_t k = 0; k < x.size(); ++k) {
      x[k] = (series.Phase[k] - series.Phase[0]) / referenceHz - static_cast<double>(k) * series.Tau0;
    }
    return x;
  }
  std::vector<double> y(series.Hz.size());
  for (size_t k = 0; k < y.size(); ++k) y[k] = series.Hz[k] / referenceHz - 1;
  return PhaseFromFrequency(y, series.Tau0);
}

namespace {

void Line(std::string& out, char separator, const std::string& name, const std::string& tau,
          const std::string& value) {
  out += name;
  out += separator;
  out += tau;
  out += separator;
  out += value;
  out += '\n';
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Optional(const std::optional<double>& value) {
  return value ? Exact(*value) : "-";
}

}  // namespace

void AppendStatistics(const ReadingSeries& series, const CountOptions& options, std::string& out) {
  const Summary summary = Summarise(series.Hz);
  const double reference = ReferenceHz(series, options);
  const auto rows = DeviationTable(PhaseRecord(series, reference), series.Tau0);
  const struct {
    const char* Name;
    double Value;
  } spread[] = {{"mean", summary.Mean}, {"sd", summary.Sd},           {"min", summary.Min},
                {"max", summary.Max},   {"pp", summary.PeakToPeak()}, {"reference", reference}};

  if (options.Format == OutputFormat::Tsv || options.Format == OutputFormat::Csv) {
    const char separator = options.Format == OutputFormat::Tsv ? '\t' : ',';
    Line(out, separator, "count", "", std::to_string(summary.Count));
    Line(out, separator, "tau0", "", Exact(series.Tau0));
    for (const auto& entry : spread) Line(out, separator, entry.Name, "", Exact(entry.Value));
    for (const DeviationRow& row : rows) {
      const std::string tau = Exact(row.Tau);
      const std::pair<const char*, const std::optional<double>&> deviations[] = {
          {"adev", row.Adev}, {"oadev", row.Oadev}, {"mdev", row.Mdev}, {"tdev", row.Tdev}};
      for (const auto& [name, value] : deviations)
        if (value) Line(out, separator, name, tau, Exact(*value));
    }
    return;
  }

  out += "readings  " + std::to_string(summary.Count) + ", " + Exact(series.Tau0) + " s apart\n";
  for (const auto& entry : spread) out += Padded(entry.Name, 10) + Exact(entry.Value) + " Hz\n";
  out += std::string(options.Nominal ? "(reference: the nominal frequency)\n" : "(reference: the mean)\n");
  out += "tau s         adev              oadev             mdev              tdev s\n";
  for (const DeviationRow& row : rows) {
    out += Padded(Exact(row.Tau), 14) + Padded(Optional(row.Adev), 18) + Padded(Optional(row.Oadev), 18) +
           Padded(Optional(row.Mdev), 18) + Optional(row.Tdev) + "\n";
  }
}

}  // namespace Tavric
