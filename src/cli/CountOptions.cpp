#include "cli/CountOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <memory>

#include "TavricVersion.h"
#include "measurement/CountingLimits.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// "--trigger N" for an option with a value, "--tsv" for a flag.
std::string Synopsis(const CLI::Option& option) {
  const std::string name = option.get_name();
  return option.get_expected_max() == 0 ? name : name + " " + option.get_type_name();
}

// Usage line, description, one line per option, footer: the layout of the help text, whatever
// options are declared.
class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
    const auto named = app->get_options([](const CLI::Option* option) { return !option->get_positional(); });
    size_t width = 0;
    for (const CLI::Option* option : named) width = std::max(width, Synopsis(*option).size());

    std::string usage = "Usage: " + name;
    std::string list;
    for (const CLI::Option* option : named) {
      const std::string synopsis = Synopsis(*option);
      if (option != app->get_help_ptr() && option != app->get_version_ptr()) usage += " [" + synopsis + "]";
      list +=
          "  " + synopsis + std::string(width + 2 - synopsis.size(), ' ') + option->get_description() + "\n";
    }
    for (const CLI::Option* option :
         app->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
      usage += " " + option->get_name() + (option->get_expected_max() > 1 ? "..." : "");
    }
    return usage + "\n" + app->get_description() + "\n\n" + list + "\n" + app->get_footer() + "\n";
  }
};

// An option with a value: `store` takes the text and answers whether it was good; a bad one is
// refused with what the value must be.
void AddValue(CLI::App& app, const std::string& name, const std::string& placeholder, const std::string& help,
              const std::string& mustBe, std::function<bool(std::string_view)> store) {
  app.add_option_function<std::string>(
         name,
         [name, mustBe, store = std::move(store)](const std::string& value) {
           if (!store(value))
             throw CLI::ValidationError(name + " must be " + mustBe + ", not " + Quoted(value));
         },
         help)
      ->type_name(placeholder);
}

// Every option of tavric-count is declared here, in the order of the help text.
void DeclareOptions(CLI::App& app, CountOptions& options) {
  AddValue(app, "--trigger", "N",
           "half-width of the hysteresis band in sample units, 1 to 15000 (default 100)",
           "a whole number from 1 to 15000", [&options](std::string_view value) {
             const auto level = TextToInt(value);
             if (!level || !TriggerLevelValid(*level)) return false;
             options.TriggerLevel = *level;
             return true;
           });
  AddValue(app, "--prescaler", "N", "division ratio of the external prescaler, 1 or more (default 1)",
           "a whole number of 1 or more", [&options](std::string_view value) {
             const auto prescaler = TextToInt(value);
             if (!prescaler || !PrescalerValid(*prescaler)) return false;
             options.Prescaler = *prescaler;
             return true;
           });
  AddValue(app, "--calibration", "X", "calibration factor, a positive number (default 1.0)",
           "a positive number", [&options](std::string_view value) {
             const auto factor = TextToFloat(value, '.');
             if (!factor || !CalibrationFactorValid(*factor)) return false;
             options.CalibrationFactor = *factor;
             return true;
           });
  app.add_flag("--average", options.Average, "show the mean of the last ten seconds once ten are counted");
  app.add_flag("--tsv", options.Tsv, "tab-separated: second, reading, unit, reading in Hz, peak level");
  app.set_help_flag("--help", "show this text");
  app.set_version_flag("--version", std::string("tavric-count ") + TavricVersion, "show the version");
  app.add_option("FILE", options.Files);
}

std::unique_ptr<CLI::App> MakeApp(CountOptions& options) {
  auto app = std::make_unique<CLI::App>(
      "Counts the frequency in each second of 44100 Hz recordings, as the Tavric window would show it.",
      "tavric-count");
  app->formatter(std::make_shared<HelpFormatter>());
  app->footer(
      "Each FILE is read with libsndfile (WAV, FLAC, ...); its first channel is used. One line per\n"
      "second; a final part of a second is not counted. Exit status 2 on bad options or files.");
  // Later values win, as with most programs; unknown options are reported in our own words.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->allow_extras();
  DeclareOptions(*app, options);
  return app;
}

// CLI11 names the option that lacks its value at the start of its message.
std::string OptionLackingValue(const CLI::App& app, const CLI::ArgumentMismatch& error) {
  const std::string_view message = error.what();
  for (const CLI::Option* option : app.get_options()) {
    const std::string name = option->get_name();
    if (message.starts_with(name + ":")) return name;
  }
  return "an option";
}

}  // namespace

ParsedOptions ParseCountOptions(std::span<const std::string_view> arguments) {
  ParsedOptions parsed;
  const auto app = MakeApp(parsed.Options);
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // CLI11 takes them last first
  try {
    app->parse(reversed);
  } catch (const CLI::CallForHelp&) {
    parsed.Message = app->help();
    return parsed;
  } catch (const CLI::CallForVersion& version) {
    parsed.Message = std::string(version.what()) + "\n";
    return parsed;
  } catch (const CLI::ArgumentMismatch& error) {
    parsed.Error = OptionLackingValue(*app, error) + " needs a value";
    return parsed;
  } catch (const CLI::ParseError& error) {
    parsed.Error = error.what();
    return parsed;
  }
  if (const auto unknown = app->remaining(); !unknown.empty()) {
    parsed.Error = "unknown option " + Quoted(unknown.front()) + " (try --help)";
  } else if (!WithinCountingRange(parsed.Options.Prescaler, parsed.Options.CalibrationFactor)) {
    parsed.Error = std::string("--prescaler and --calibration: ") + CountingRangeText;
  } else if (parsed.Options.Files.empty()) {
    parsed.Error = "no FILE given (try --help)";
  }
  return parsed;
}

}  // namespace Tavric
