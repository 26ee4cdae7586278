#include "cli/CountOptions.h"

#include <sched.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "TavricVersion.h"
#include "measurement/CountingLimits.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

constexpr int32_t MaxJobs = 64;

// The cores this process may run on.
int32_t CoreCount() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(CPU_COUNT(&cores), 1);
  return static_cast<int32_t>(std::max(std::thread::hardware_concurrency(), 1u));
}

constexpr double MinGateSeconds = 0.1;
constexpr double MaxGateSeconds = 100;

std::optional<OutputFormat> FormatFromString(std::string_view text) {
  constexpr std::pair<std::string_view, OutputFormat> Names[] = {{"text", OutputFormat::Text},
                                                                 {"tsv", OutputFormat::Tsv},
                                                                 {"csv", OutputFormat::Csv},
                                                                 {"phase", OutputFormat::Phase},
                                                                 {"freq", OutputFormat::Freq}};
  for (const auto& [name, format] : Names)
    if (name == text) return format;
  return std::nullopt;
}

// "--trigger N" for an option with a value, "--tsv" for a flag; in the list of options, the short
// name too ("-j, --jobs N").
std::string Synopsis(const CLI::Option& option, bool listed = false) {
  std::string name = option.get_name();
  if (listed)
    for (const std::string& letter : option.get_snames()) name = "-" + letter + ", " + name;
  return option.get_expected_max() == 0 ? name : name + " " + option.get_type_name();
}

// Usage line, description, one line per option, footer: the layout of the help text, whatever
// options are declared.
class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
    const auto named = app->get_options([](const CLI::Option* option) { return !option->get_positional(); });
    size_t width = 0;
    for (const CLI::Option* option : named) width = std::max(width, Synopsis(*option, true).size());

    std::string usage = "Usage: " + name;
    std::string list;
    for (const CLI::Option* option : named) {
      if (option != app->get_help_ptr() && option != app->get_version_ptr())
        usage += " [" + Synopsis(*option) + "]";
      const std::string synopsis = Synopsis(*option, true);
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
         [shown = name.substr(name.rfind(',') + 1), mustBe,
          store = std::move(store)](const std::string& value) {
           if (!store(value))
             throw CLI::ValidationError(shown + " must be " + mustBe + ", not " + Quoted(value));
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
             options.TriggerGiven = true;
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
  AddValue(app, "--method", "M",
           "gate (the window's count, default), fit (sines), reciprocal (any waveform), harmonic (periodic "
           "waveforms) or auto",
           "gate, fit, reciprocal, harmonic or auto", [&options](std::string_view value) {
             const auto method = MethodFromString(value);
             if (!method) return false;
             options.Method = *method;
             return true;
           });
  AddValue(app, "--gate", "SECONDS", "gate time of fit, reciprocal and auto, 0.1 to 100 (default 1)",
           "a number of seconds from 0.1 to 100", [&options](std::string_view value) {
             const auto seconds = TextToFloat(value, '.');
             if (!seconds || !(*seconds >= MinGateSeconds && *seconds <= MaxGateSeconds)) return false;
             options.GateSeconds = *seconds;
             return true;
           });
  AddValue(app, "--nominal", "HZ", "nominal frequency: adds each reading's fractional deviation from it",
           "a positive number of hertz", [&options](std::string_view value) {
             const auto hz = TextToFloat(value, '.');
             if (!hz || !(*hz > 0)) return false;
             options.Nominal = *hz;
             return true;
           });
  app.add_flag("--stats", options.Stats, "statistics and Allan deviations after the readings of each file");
  AddValue(app, "--format", "F",
           "text (default), tsv, csv, or phase or freq: one value a line for stability tools",
           "text, tsv, csv, phase or freq", [&options](std::string_view value) {
             const auto format = FormatFromString(value);
             if (!format) return false;
             options.Format = *format;
             return true;
           });
  AddValue(app, "--channel", "N", "channel to measure, from 1 (default 1)", "a whole number of 1 or more",
           [&options](std::string_view value) {
             const auto channel = TextToInt(value);
             if (!channel || *channel < 1) return false;
             options.Channel = *channel;
             return true;
           });
  AddValue(app, "-j,--jobs", "N",
           "the gate counter's seconds counted on N threads at once (default: one per core)",
           "a whole number from 1 to " + std::to_string(MaxJobs), [&options](std::string_view value) {
             const auto jobs = TextToInt(value);
             if (!jobs || *jobs < 1 || *jobs > MaxJobs) return false;
             options.Jobs = *jobs;
             return true;
           });
  app.add_flag("--list-devices", options.ListDevices, "list the inputs that --device can read");
  AddValue(app, "--device", "[NAME]",
           "count live input: a source or device name or number from --list-devices (default: the system's "
           "default input)",
           "a name or number from --list-devices", [&options](std::string_view value) {
             options.Device = std::string(value);
             return true;
           });
  app.get_option("--device")->expected(0, 1);
  AddValue(app, "--seconds", "N", "stop live input after N seconds", "a positive number",
           [&options](std::string_view value) {
             const auto seconds = TextToFloat(value, '.');
             if (!seconds || !(*seconds > 0)) return false;
             options.Seconds = *seconds;
             return true;
           });
  AddValue(app, "--reference", "HZ|pps",
           "the other of the first two channels carries a reference tone of HZ, or 1 PPS pulses: readings "
           "no longer depend on the sound card's clock",
           "a positive frequency in Hz or pps", [&options](std::string_view value) {
             options.ReferencePps = value == "pps";
             options.ReferenceHz.reset();
             if (options.ReferencePps) return true;
             const auto hz = TextToFloat(value, '.');
             if (!hz || !(*hz > 0)) return false;
             options.ReferenceHz = *hz;
             return true;
           });
  app.add_flag("--readings", options.Readings,
               "FILEs hold readings (recorder data files, or one Hz value a line): their statistics");
  AddValue(app, "--tau0", "SECONDS", "time between readings in files of bare values (default 1)",
           "a positive number of seconds", [&options](std::string_view value) {
             const auto seconds = TextToFloat(value, '.');
             if (!seconds || !(*seconds > 0)) return false;
             options.Tau0 = *seconds;
             return true;
           });
  app.set_help_flag("--help", "show this text");
  app.set_version_flag("--version", std::string("tavric-count ") + TavricVersion, "show the version");
  app.add_option("FILE", options.Files);
}

// What the options mean together; an error names the clash.
std::string Reconcile(CountOptions& options, const CLI::App& app) {
  for (const char* name :
       {"--method", "--gate", "--nominal", "--stats", "--format", "--channel", "--readings", "--tau0"})
    if (app.count(name) > 0) options.NewOptionGiven = true;
  if (options.Tsv) {
    if (app.count("--format") > 0 && options.Format != OutputFormat::Tsv) return "--tsv and --format clash";
    options.Format = OutputFormat::Tsv;
  }
  if (options.Method == Method::Gate && !options.Referenced() && app.count("--gate") > 0 &&
      options.GateSeconds != 1)
    return "--gate needs --method fit, reciprocal, harmonic or auto: the gate counter counts whole seconds";
  if (options.Average && options.Method != Method::Gate && !options.Referenced())
    return "--average belongs to --method gate, or to --reference";
  const bool singleColumn = options.Format == OutputFormat::Phase || options.Format == OutputFormat::Freq;
  if (options.Stats && singleColumn) return "--stats cannot go into a --format phase or freq file";
  if (options.Readings && singleColumn) return "--readings prints statistics: --format text, tsv or csv";
  if (options.Device && !options.Files.empty()) return "--device reads live input, not FILE";
  if (options.Device && options.Readings) return "--readings reads FILEs of readings, not --device";
  if (options.Seconds && !options.Device) return "--seconds is for live input (--device)";
  if (options.Referenced()) {
    if (options.Channel > 2) return "--reference: the signal and the reference are the first two channels";
    if (options.Readings) return "--reference measures sound, not --readings";
    if (app.count("--calibration") > 0)
      return "--calibration has no place beside --reference: the reference calibrates every reading";
  }
  return {};
}

std::unique_ptr<CLI::App> MakeApp(CountOptions& options) {
  auto app = std::make_unique<CLI::App>(
      "Counts the frequency in each second of 44100 Hz recordings, as the Tavric window would show it,\n"
      "or measures it to the noise's limit in gates of any length (--method).",
      "tavric-count");
  app->formatter(std::make_shared<HelpFormatter>());
  app->footer(
      "Each FILE is read with libsndfile (WAV, FLAC, ...); its first channel is used unless --channel\n"
      "says otherwise. One line per second; a final part of a second is not counted. Exit status 2 on\n"
      "bad options or files. fit, reciprocal, harmonic and auto take any sample rate and show each reading\n"
      "with its standard uncertainty; doubtful signals are flagged and summed up on stderr.");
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
  parsed.Options.Jobs = std::min(CoreCount(), MaxJobs);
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
  } else if (parsed.Options.Files.empty() && !parsed.Options.Device && !parsed.Options.ListDevices) {
    parsed.Error = "no FILE given (try --help)";
  } else {
    parsed.Error = Reconcile(parsed.Options, *app);
  }
  return parsed;
}

}  // namespace Tavric
