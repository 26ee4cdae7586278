#include "cli/CountOptions.h"

#include "measurement/CountingLimits.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

const char* const CountUsage =
    "Usage: tavric-count [--trigger N] [--prescaler N] [--calibration X] [--average] [--tsv] FILE...\n"
    "Counts the frequency in each second of 44100 Hz recordings, as the Tavric window would show it.\n"
    "\n"
    "  --trigger N      half-width of the hysteresis band in sample units, 1 to 15000 (default 100)\n"
    "  --prescaler N    division ratio of the external prescaler, 1 or more (default 1)\n"
    "  --calibration X  calibration factor, a positive number (default 1.0)\n"
    "  --average        show the mean of the last ten seconds once ten are counted\n"
    "  --tsv            tab-separated: second, reading, unit, reading in Hz, peak level\n"
    "  --help           show this text\n"
    "\n"
    "Each FILE is read with libsndfile (WAV, FLAC, ...); its first channel is used. One line per\n"
    "second; a final part of a second is not counted. Exit status 2 on bad options or files.\n";

namespace {

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

ParsedOptions ParseCountOptions(std::span<const std::string_view> arguments) {
  ParsedOptions parsed;
  CountOptions& options = parsed.Options;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument.substr(0, 2) != "--") {
      options.Files.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help") {
      options.Help = true;
      continue;
    }
    if (argument == "--average") {
      options.Average = true;
      continue;
    }
    if (argument == "--tsv") {
      options.Tsv = true;
      continue;
    }
    // Options with a value: "--name value" or "--name=value".
    std::string_view name = argument;
    std::string_view value;
    bool hasValue = false;
    if (const size_t equals = argument.find('='); equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      hasValue = true;
    }
    if (name != "--trigger" && name != "--prescaler" && name != "--calibration") {
      parsed.Error = "unknown option " + Quoted(argument) + " (try --help)";
      return parsed;
    }
    if (!hasValue) {
      if (i + 1 == arguments.size()) {
        parsed.Error = std::string(name) + " needs a value";
        return parsed;
      }
      value = arguments[++i];
    }
    if (name == "--trigger") {
      const auto level = TextToInt(value);
      if (!level || !TriggerLevelValid(*level)) {
        parsed.Error = "--trigger must be a whole number from 1 to 15000, not " + Quoted(value);
        return parsed;
      }
      options.TriggerLevel = *level;
    } else if (name == "--prescaler") {
      const auto prescaler = TextToInt(value);
      if (!prescaler || !PrescalerValid(*prescaler)) {
        parsed.Error = "--prescaler must be a whole number of 1 or more, not " + Quoted(value);
        return parsed;
      }
      options.Prescaler = *prescaler;
    } else {
      const auto factor = TextToFloat(value, '.');
      if (!factor || !CalibrationFactorValid(*factor)) {
        parsed.Error = "--calibration must be a positive number, not " + Quoted(value);
        return parsed;
      }
      options.CalibrationFactor = *factor;
    }
  }
  if (!WithinCountingRange(options.Prescaler, options.CalibrationFactor)) {
    parsed.Error = std::string("--prescaler and --calibration: ") + CountingRangeText;
    return parsed;
  }
  if (!options.Help && options.Files.empty()) parsed.Error = "no FILE given (try --help)";
  return parsed;
}

}  // namespace Tavric
