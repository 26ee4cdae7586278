#include "cli/ReadingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <string_view>
#include <system_error>

#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

constexpr double SecondsPerDay = 86400;
constexpr size_t QuotedBytes = 40;
// A step longer than this many usual steps means readings are missing there.
constexpr double GapSteps = 1.5;

// At most QuotedBytes of a line, anything but printable ASCII as \xNN: a line may hold anything.
std::string Quoted(std::string_view line) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string text = "\"";
  for (const char c : line.substr(0, QuotedBytes)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
      text += c;
    } else if (c == '\t') {
      text += "\\t";
    } else {
      text += {'\\', 'x', Hex[byte >> 4], Hex[byte & 15]};
    }
  }
  text += line.size() > QuotedBytes ? "\"..." : "\"";
  return text;
}

std::string LineError(size_t number, const std::string& what) {
  return "line " + std::to_string(number) + " " + what;
}

// A number in either decimal separator: the locale that wrote the file is not known here.
std::optional<double> Number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (const auto value = TextToFloat(text, '.')) return value;
  return TextToFloat(text, ',');
}

// The runs of digits in `text`; nothing when there are more than `count` or one is longer than
// `width` digits.
std::optional<std::vector<int>> DigitRuns(std::string_view text, size_t count, size_t width) {
  std::vector<int> runs;
  for (size_t i = 0; i < text.size();) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const size_t start = i;
    int value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (i - start == width || runs.size() == count) return std::nullopt;
      value = value * 10 + (text[i++] - '0');
    }
    runs.push_back(value);
  }
  return runs;
}

// Seconds since midnight of a time in the locale's long format: hours, minutes and seconds in
// that order with any separators, and AM or PM where the locale has a 12-hour clock.
std::optional<double> SecondsOfDay(std::string_view text) {
  const auto fields = DigitRuns(text, 3, 2);
  if (!fields || fields->size() != 3) return std::nullopt;
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const bool pm = upper.find("PM") != std::string::npos;
  const bool am = upper.find("AM") != std::string::npos;
  int hours = (*fields)[0];
  const int minutes = (*fields)[1], seconds = (*fields)[2];
  if ((am || pm) && (hours < 1 || hours > 12)) return std::nullopt;
  if (hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  if (pm && hours < 12) hours += 12;
  if (am && hours == 12) hours = 0;
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// Seconds, or UTC as "2026-12-14T10:00:00.250Z" (the fraction optional), as seconds since 1970.
std::optional<double> CsvTime(std::string_view text) {
  if (const auto seconds = Number(text); seconds && std::isfinite(*seconds)) return seconds;
  if (text.size() < 20 || text.size() > 30 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text.back() != 'Z')
    return std::nullopt;
  const auto fields = DigitRuns(text.substr(0, 19), 6, 4);
  if (!fields || fields->size() != 6) return std::nullopt;
  const auto& f = *fields;
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 || f[4] > 59 || f[5] > 59)
    return std::nullopt;
  double fraction = 0;
  if (text.size() > 20) {
    const std::string_view digits = text.substr(20, text.size() - 21);
    if (text[19] != '.' || digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    fraction = *TextToFloat("0." + std::string(digits), '.');
  }
  std::tm utc{};
  utc.tm_year = f[0] - 1900;
  utc.tm_mon = f[1] - 1;
  utc.tm_mday = f[2];
  utc.tm_hour = f[3];
  utc.tm_min = f[4];
  utc.tm_sec = f[5];
  const std::time_t seconds = timegm(&utc);
  if (utc.tm_mday != f[2]) return std::nullopt;  // 31 April
  return static_cast<double>(seconds) + fraction;
}

std::vector<std::string_view> Fields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t end = line.find(separator, start);
    fields.push_back(line.substr(start, end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// Lines of a descriptor, each at most ReadingsFile::MaxLineBytes.
class LineReader {
 public:
  explicit LineReader(int descriptor) : Descriptor(descriptor) {}

  // The next line without its end, or nothing at the end or on an error (then `error` says it).
  std::optional<std::string_view> Next(std::string& error) {
    for (;;) {
      const size_t end = Buffer.find('\n', Start);
      if (end != std::string::npos) {
        const std::string_view line(Buffer.data() + Start, end - Start);
        Start = end + 1;
        if (line.size() > ReadingsFile::MaxLineBytes) return TooLong(error);
        return line;
      }
      if (Buffer.size() - Start > ReadingsFile::MaxLineBytes) return TooLong(error);
      Buffer.erase(0, Start);
      Start = 0;
      if (Ended) {
        if (Buffer.empty()) return std::nullopt;
        Start = Buffer.size();
        return std::string_view(Buffer);
      }
      Fill(error);
      if (!error.empty()) return std::nullopt;
    }
  }

 private:
  std::optional<std::string_view> TooLong(std::string& error) {
    error = "is longer than " + std::to_string(ReadingsFile::MaxLineBytes) + " bytes";
    return std::nullopt;
  }

  void Fill(std::string& error) {
    char chunk[1 << 16];
    for (;;) {
      const ssize_t got = read(Descriptor, chunk, sizeof chunk);
      if (got > 0) {
        Buffer.append(chunk, static_cast<size_t>(got));
        return;
      }
      if (got == 0) {
        Ended = true;
        return;
      }
      if (errno != EINTR) {
        error = "cannot be read: " + std::generic_category().message(errno);
        return;
      }
    }
  }

  int Descriptor;
  std::string Buffer;
  size_t Start = 0;
  bool Ended = false;
};

// Opens `path` for reading as a stream; "-" is standard input. Opened without waiting for a
// FIFO's writer, then read as any stream: without a writer it ends at once.
int OpenStream(const std::string& path, std::string& error) {
  if (path == "-") return STDIN_FILENO;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT ? "no such file" : "cannot open it: " + std::generic_category().message(errno);
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    error = "is a directory";
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

enum class Layout {
  Bare,      // one value a line
  Recorder,  // date TAB time TAB Hz
  Columns,   // a header names the columns
};

struct ColumnIndex {
  char Separator = ',';
  size_t Frequency = 0;
  std::optional<size_t> Time, Flags;
};

std::optional<ColumnIndex> HeaderOf(std::string_view line) {
  ColumnIndex index;
  index.Separator = line.find(',') != std::string_view::npos ? ',' : '\t';
  const auto names = Fields(line, index.Separator);
  std::optional<size_t> frequency;
  for (size_t k = 0; k < names.size(); ++k) {
    if (names[k] == "frequency_hz" || (names[k] == "freq" && !frequency)) frequency = k;
    if (names[k] == "time") index.Time = k;
    if (names[k] == "flags") index.Flags = k;
  }
  if (!frequency) return std::nullopt;
  index.Frequency = *frequency;
  return index;
}

bool StartsLikeAHeader(std::string_view line) {
  return !line.empty() && std::isalpha(static_cast<unsigned char>(line.front()));
}

// What a row gives: a frequency to keep, or a reason to leave it out.
struct Row {
  std::optional<double> Hz;  // nothing: left out
  bool AfterGap = false;     // flagged as following a gap
  std::optional<double> Time;
  std::string Date;  // the recorder's, to tell midnight from a step back
};

class Reader {
 public:
  explicit Reader(double tau0) { File.Tau0 = tau0; }

  ReadingsFile Read(int descriptor) {
    LineReader lines(descriptor);
    std::string error;
    for (size_t number = 1;; ++number) {
      const auto next = lines.Next(error);
      if (!error.empty()) return Fail(LineError(number, error));
      if (!next) break;
      std::string_view line = *next;
      if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
      if (!Take(line, number)) return File;
    }
    return Finish();
  }

 private:
  bool Take(std::string_view line, size_t number) {
    if (!Kind) {
      if (StartsLikeAHeader(line)) {
        const auto header = HeaderOf(line);
        if (!header) {
          Fail(LineError(number, "names no frequency_hz or freq column: " + Quoted(line)));
          return false;
        }
        Columns = *header;
        Kind = Layout::Columns;
        return true;
      }
      Kind = Fields(line, '\t').size() == 3 ? Layout::Recorder : Layout::Bare;
    }
    Row row;
    std::string problem;
    if (*Kind == Layout::Columns) {
      problem = ColumnsRow(line, row);
    } else {
      problem = PlainRow(line, row);
    }
    if (!problem.empty()) {
      Fail(LineError(number, problem + ": " + Quoted(line)));
      return false;
    }
    if (row.Time) {
      if (!Times.empty() && !Advances(row, number)) return false;
      LastDate = row.Date;
    } else if (!Times.empty()) {
      Fail("line " + std::to_string(number) + " has no time stamp and the lines before it have");
      return false;
    }
    if (row.Time && Times.size() != Kept.size() + Skipped) {
      Fail("line " + std::to_string(number) + " has a time stamp and the lines before it have not");
      return false;
    }
    if (row.Time) Times.push_back(*row.Time);
    if (!row.Hz) {
      if (Skipped++ == 0) FirstSkipped = number;
      GapPending = true;
      return true;
    }
    if ((GapPending || row.AfterGap) && !File.Hz.empty()) File.GapsBefore.push_back(File.Hz.size());
    GapPending = false;
    Kept.push_back(Times.size() - (row.Time ? 1 : 0));
    File.Hz.push_back(*row.Hz);
    return true;
  }

  // A frequency in Hz: none (left out) for 0 Hz, the gate counter's "no signal"; an error for a
  // negative one or one that is not a number.
  static std::string Frequency(std::string_view text, Row& row) {
    const auto hz = Number(text);
    if (!hz || !std::isfinite(*hz)) return "holds no frequency";
    if (*hz < 0) return "holds a negative frequency";
    if (*hz > 0) row.Hz = hz;
    return {};
  }

  std::string PlainRow(std::string_view line, Row& row) const {
    const auto fields = Fields(line, '\t');
    if (const std::string problem = Frequency(fields.back(), row); !problem.empty()) return problem;
    if (*Kind == Layout::Recorder) {
      if (fields.size() != 3) return "is not date, time and frequency";
      row.Time = SecondsOfDay(fields[1]);
      if (!row.Time) return "holds no time of day";
      row.Date = std::string(fields[0]);
    } else if (fields.size() != 1) {
      return "holds more than one value";
    }
    return {};
  }

  std::string ColumnsRow(std::string_view line, Row& row) const {
    const auto fields = Fields(line, Columns.Separator);
    if (fields.size() <= Columns.Frequency) return "has fewer columns than the header";
    if (Columns.Time) {
      if (fields.size() <= *Columns.Time) return "has fewer columns than the header";
      row.Time = CsvTime(fields[*Columns.Time]);
      if (!row.Time) return "holds no time (seconds, or UTC as 2026-12-14T10:00:00Z)";
    }
    std::string_view flags;
    if (Columns.Flags && *Columns.Flags < fields.size()) flags = fields[*Columns.Flags];
    // "-" or nothing: no flag. "gap" alone: a good reading after a gap. Anything else: doubtful.
    const bool doubtful = !flags.empty() && flags != "-" && flags != "gap";
    row.AfterGap = flags == "gap";
    if (fields[Columns.Frequency].empty() || doubtful) return {};
    return Frequency(fields[Columns.Frequency], row);
  }

  // Times advance; the recorder's times of day may pass midnight, where its date changes.
  bool Advances(Row& row, size_t number) {
    *row.Time += DayOffset;
    if (*Kind == Layout::Recorder && *row.Time <= Times.back() && row.Date != LastDate) {
      DayOffset += SecondsPerDay;
      *row.Time += SecondsPerDay;
    }
    const double step = *row.Time - Times.back();
    if (step > 0) return true;
    Fail(LineError(number, step == 0 ? "has the time of the line before it" : "goes back in time"));
    return false;
  }

  ReadingsFile Finish() {
    if (Skipped > 0) {
      File.Note = std::to_string(Skipped) + (Skipped == 1 ? " row" : " rows") +
                  " without a reading, of 0 Hz or flagged left out (the first at line " +
                  std::to_string(FirstSkipped) + ")";
    }
    if (File.Hz.empty())
      return Fail(File.Note.empty() ? "holds no readings" : "holds no readings: " + File.Note);
    if (Times.size() > 1) {
      std::vector<double> steps;
      for (size_t i = 1; i < Times.size(); ++i) steps.push_back(Times[i] - Times[i - 1]);
      std::vector<double> sorted = steps;
      std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
      File.Tau0 = sorted[sorted.size() / 2];
      for (size_t k = 1; k < Kept.size(); ++k) {
        if (Times[Kept[k]] - Times[Kept[k - 1]] > GapSteps * File.Tau0) File.GapsBefore.push_back(k);
      }
      std::sort(File.GapsBefore.begin(), File.GapsBefore.end());
      File.GapsBefore.erase(std::unique(File.GapsBefore.begin(), File.GapsBefore.end()),
                            File.GapsBefore.end());
    }
    return File;
  }

  ReadingsFile& Fail(const std::string& error) {
    File.Error = error;
    File.Hz.clear();
    File.GapsBefore.clear();
    return File;
  }

  ReadingsFile File;
  std::optional<Layout> Kind;
  ColumnIndex Columns;
  std::vector<double> Times;  // of every row with a time, kept or not
  std::vector<size_t> Kept;   // of each reading, its row's place in Times
  std::string LastDate;
  size_t Skipped = 0, FirstSkipped = 0;
  double DayOffset = 0;  // the recorder's midnights passed, in seconds
  bool GapPending = false;
};

}  // namespace

ReadingsFile ReadReadingsFile(const std::string& path, double tau0) {
  ReadingsFile failed;
  const int fd = OpenStream(path, failed.Error);
  if (fd < 0) return failed;
  ReadingsFile file = Reader(tau0).Read(fd);
  if (fd != STDIN_FILENO) close(fd);
  return file;
}

std::string DegenerateStatistics(const std::vector<double>& hz, std::optional<double> nominalHz) {
  double sum = 0;
  for (const double value : hz) sum += value;
  const double reference = nominalHz.value_or(sum / static_cast<double>(hz.size()));
  const std::string from = nominalHz ? "the nominal" : "their mean";
  bool readingsDiffer = false, deviationsDiffer = false;
  for (const double value : hz) {
    // The deviations square differences of two of them.
    const double y = value / reference - 1;
    if (!std::isfinite(4 * y * y))
      return "the readings' fractional deviations from " + from + " overflow: no statistics";
    readingsDiffer = readingsDiffer || value != hz.front();
    deviationsDiffer = deviationsDiffer || y != hz.front() / reference - 1;
  }
  if (readingsDiffer && !deviationsDiffer)
    return "the readings differ, their fractional deviations from " + from +
           " do not (too small a part of it): no statistics";
  return {};
}

}  // namespace Tavric
