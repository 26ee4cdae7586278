/*
 * Defines the output formats as one constant table of Writer entries and the functions those
 * entries point to. The formats of a line a reading (text, tsv, csv) write through Header and
 * Reading as each gate ends. Phase and freq write nothing for a reading and print the whole phase
 * record when AppendRecordEnd is called at the record's end. FindWriter, Writers and TextWriter
 * read the table, and WriterNames lists its names.
 */
#include "cli/Writers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "highres/ReadingText.h"
#include "stats/Record.h"

namespace Tavric {

namespace {

// `digits` counts the digits after the point: 3 gives a form such as "1.234e-07".
std::string Scientific(double value, int digits) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits);
  return std::string(text, result.ptr);
}

void NoHeader(const CountOptions&, std::string&) {}
void NoReading(const GateReading&, const ClockScale*, const RecordContext&, std::string&) {}

// text: the reading as a counter shows it, with the fractional deviation from --nominal, the
// sound card's clock error after a reference, and the warnings.
void TextReading(const GateReading& reading, const ClockScale* clock, const RecordContext& context,
                 std::string& out) {
  const auto& nominal = context.Options.Nominal;
  if (reading.Valid) {
    out += UncertainReading(reading.Frequency, reading.Uncertainty, '.');
  } else {
    // "no reference" appears only when a reference clock exists but is not valid; otherwise "no
    // reading".
    out += clock != nullptr && !clock->Valid ? "no reference" : "no reading";
  }
  // The fractional deviation: 1000.001 Hz against a nominal of 1000 gives 1e-6, printed as
  // "1.000e-06".
  if (nominal && reading.Valid) out += "  y " + Scientific(reading.Frequency / *nominal - 1, 3);
  if (clock != nullptr && clock->Valid) out += "  clock " + FixedText(clock->ErrorPpm(), 3, '.') + " ppm";
  if (!reading.Warnings.Empty()) out += "  [" + WarningNames(reading.Warnings) + "]";
  out += '\n';
}

// tsv and csv: the record's columns, a file's name first when several are read, the clock error
// after a reference last.
void Columns(char separator, const CountOptions& options, std::string& out) {
  std::string columns(RecordColumns);
  // RecordColumns is comma-separated, so tsv swaps each comma for a TAB.
  if (separator != ',') std::replace(columns.begin(), columns.end(), ',', separator);
  if (options.Files.size() > 1) out += std::string("file") + separator;
  out += columns;
  if (options.Referenced()) out += std::string(1, separator) + "clock_ppm";
  out += '\n';
}

void ColumnReading(char separator, const GateReading& reading, const ClockScale* clock,
                   const RecordContext& context, std::string& out) {
  if (context.Options.Files.size() > 1) out += context.File + separator;
  // Without a start time, the row's time is the reading's offset from 0 and is marked as having no
  // absolute time.
  const RowTime time{context.StartTime.value_or(0) + reading.Start, context.StartTime.has_value()};
  AppendRow(reading, time, context.Options.Nominal, separator, out);
  if (clock == nullptr) return;
  // Removes the row's last character, taken as its newline, so the clock field can be placed after
  // it. The field is left empty when the clock is not valid, so every row keeps the same columns.
  out.pop_back();
  out += separator;
  if (clock->Valid) out += FixedText(clock->ErrorPpm(), 3, '.');
  out += '\n';
}

void CsvHeader(const CountOptions& options, std::string& out) {
  Columns(',', options, out);
}
void CsvReading(const GateReading& reading, const ClockScale* clock, const RecordContext& context,
                std::string& out) {
  ColumnReading(',', reading, clock, context, out);
}
void TsvReading(const GateReading& reading, const ClockScale* clock, const RecordContext& context,
                std::string& out) {
  ColumnReading('\t', reading, clock, context, out);
}

// phase and freq: one value a line for stability tools, "nan" where the record breaks.
void PhaseLines(const PhaseRecord& record, std::string& out) {
  for (const auto& run : record.Runs) {
    // "nan" goes between runs, never before the first: runs of 3 and 2 values give 3 lines, "nan",
    // then 2 lines.
    if (&run != record.Runs.data()) out += "nan\n";
    for (const double x : run) out += Scientific(x, 12) + "\n";
  }
}

void FreqLines(const PhaseRecord& record, std::string& out) {
  for (const auto& run : record.Runs) {
    if (&run != record.Runs.data()) out += "nan\n";
    // A run of n phases gives n-1 frequencies. For example, phases 0 and 1e-9 at a Tau0 of 1 give
    // 1e-9.
    for (size_t k = 1; k < run.size(); ++k) out += Scientific((run[k] - run[k - 1]) / record.Tau0, 12) + "\n";
  }
}

// TextWriter relies on text being first, and WriterNames lists the names in this order.
constexpr Writer Table[] = {
    {"text", "the reading as a counter shows it, default", 0, NoHeader, TextReading, nullptr},
    {"tsv", "the columns of csv apart by TABs, no header", '\t', NoHeader, TsvReading, nullptr},
    {"csv", "comma-separated, a header line first", ',', CsvHeader, CsvReading, nullptr},
    {"phase", "a time error in seconds a line, for stability tools", 0, NoHeader, NoReading, PhaseLines},
    {"freq", "a fractional frequency a line, for stability tools", 0, NoHeader, NoReading, FreqLines},
};

}  // namespace

std::span<const Writer> Writers() {
  return Table;
}

const Writer* FindWriter(std::string_view name) {
  for (const Writer& writer : Table)
    if (writer.Name == name) return &writer;
  return nullptr;
}

void AppendRecordEnd(const Writer& writer, std::span<const GateReading> readings,
                     const RecordContext& context, std::string& out) {
  // Writers of a line a reading have already written everything, so they write nothing here.
  if (!writer.WholeRecord()) return;
  writer.Record(
      PhaseRecordOf(readings, context.Tau0, NominalOrMean(context.Options.Nominal, FrequenciesOf(readings))),
      out);
}

const Writer& TextWriter() {
  return Table[0];
}

std::string WriterNames(bool (*which)(const Writer&)) {
  std::vector<std::string_view> names;
  for (const Writer& writer : Table)
    if (which == nullptr || which(writer)) names.push_back(writer.Name);
  std::string text;
  for (size_t k = 0; k < names.size(); ++k) {
    // Three names give "text, tsv or csv"; one name stands alone; none gives an empty string.
    if (k > 0) text += k + 1 == names.size() ? " or " : ", ";
    text += names[k];
  }
  return text;
}

}  // namespace Tavric
