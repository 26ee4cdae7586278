#include "cli/ReadingsFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <string_view>

#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

constexpr double SecondsPerDay = 86400;

// A number in either decimal separator: the locale that wrote the file is not known here.
std::optional<double> Number(std::string_view text) {
  if (const auto value = TextToFloat(text, '.')) return value;
  return TextToFloat(text, ',');
}

// Seconds since midnight of a time in the locale's long format: hours, minutes and seconds in
// that order with any separators, and AM or PM where the locale has a 12-hour clock.
std::optional<double> SecondsOfDay(std::string_view text) {
  int fields[3] = {};
  int found = 0;
  for (size_t i = 0; i < text.size() && found < 3;) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const size_t start = i;
    int value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (i - start == 2) return std::nullopt;  // no clock has a field of three digits
      value = value * 10 + (text[i++] - '0');
    }
    fields[found++] = value;
  }
  if (found < 3) return std::nullopt;
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  int hours = fields[0] % 24;
  if (upper.find("PM") != std::string::npos && hours < 12) hours += 12;
  if (upper.find("AM") != std::string::npos && hours == 12) hours = 0;
  return hours * 3600.0 + fields[1] * 60.0 + fields[2];
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The most common step between successive time stamps, across midnight too.
double MostCommonStep(const std::vector<double>& times, double fallback) {
  std::vector<double> steps;
  for (size_t i = 1; i < times.size(); ++i) {
    double step = times[i] - times[i - 1];
    if (step <= 0) step += SecondsPerDay;
    steps.push_back(step);
  }
  if (steps.empty()) return fallback;
  std::sort(steps.begin(), steps.end());
  return steps[steps.size() / 2];
}

}  // namespace

ReadingsFile ReadReadingsFile(const std::string& path, double tau0) {
  ReadingsFile file;
  file.Tau0 = tau0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.Error = "cannot open it";
    return file;
  }
  std::vector<double> times;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const auto fields = Fields(line);
    const auto hz = Number(fields.back());
    if (!hz) {
      file.Error = "line " + std::to_string(number) + " holds no frequency: \"" + line + "\"";
      return file;
    }
    if (fields.size() == 3) {
      const auto time = SecondsOfDay(fields[1]);
      if (!time) {
        file.Error = "line " + std::to_string(number) + " holds no time: \"" + line + "\"";
        return file;
      }
      times.push_back(*time);
    }
    file.Hz.push_back(*hz);
  }
  if (!times.empty()) {
    if (times.size() != file.Hz.size()) {
      file.Error = "some lines have time stamps and some have not";
      return file;
    }
    file.Tau0 = MostCommonStep(times, tau0);
  }
  if (file.Hz.empty()) file.Error = "holds no readings";
  return file;
}

}  // namespace Tavric
