/*
 * Parses tavric-count's command line with CLI11. MakeApp declares every option through AddValue,
 * whose callbacks read the text with the shared number readers, check it and store it in
 * CountOptions; HelpFormatter lays out the help text. ParseCountOptions seeds Jobs from the cores,
 * runs the parser and turns CLI11's exceptions into a message or an error. It then checks for
 * unknown options, the counting range and some input, and last Reconcile, which rejects options
 * that do not go together. Each stage stops at the first error, so one error at most is returned,
 * and AnalysisOf picks the kind of analysis from the result.
 */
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
#include "cli/Writers.h"
#include "measurement/CountingLimits.h"
#include "measurement/GateLimits.h"
#include "platform/numbers/Numbers.h"
#include "remote/ScpiServer.h"
#include "stats/FunctionRecord.h"

namespace Tavric {

namespace {

// Refused values and unknown options are shown in double quotes.
std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Bounds --jobs and the default taken from the core count.
constexpr int32_t MaxJobs = 64;

// The cores this process may run on.
int32_t CoreCount() {
  cpu_set_t cores;
  // The affinity mask can allow fewer cores than the machine has; if the call fails,
  // hardware_concurrency is used, and its 0 (unknown) becomes 1.
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(CPU_COUNT(&cores), 1);
  return static_cast<int32_t>(std::max(std::thread::hardware_concurrency(), 1u));
}

// Filters handed to WriterNames: the writers that take the whole record, and those that write a
// line per reading.
bool WholeRecord(const Writer& writer) {
  return writer.WholeRecord();
}

bool LineEachReading(const Writer& writer) {
  return !writer.WholeRecord();
}

// "one of: gate (the window's count, default), fit (sines), ... or auto (...)", from a table of
// methods or writers; the bash completion offers the names that follow "one of:".
template <typename Table>
std::string OneOf(const Table& table) {
  std::string text = "one of:";
  for (size_t k = 0; k < table.size(); ++k) {
    // A space before the first entry, " or " before the last and commas between, e.g. "one of: a
    // (x), b (y) or c (z)"; a single entry gets just the space.
    text += k == 0 ? " " : k + 1 == table.size() ? " or " : ", ";
    text += std::string(table[k].Name) + " (" + std::string(table[k].Help) + ")";
  }
  return text;
}

// "--trigger N" for an option with a value, "--tsv" for a flag; in the list of options, the short
// name too ("-j, --jobs N").
std::string Synopsis(const CLI::Option& option, bool listed = false) {
  std::string name = option.get_name();
  if (listed)
    for (const std::string& letter : option.get_snames()) name = "-" + letter + ", " + name;
  // An expected maximum of 0 marks a flag, which takes no value and so gets no placeholder.
  return option.get_expected_max() == 0 ? name : name + " " + option.get_type_name();
}

// Usage line, description, one line per option, footer: the layout of the help text, whatever
// options are declared.
class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
    const auto named = app->get_options([](const CLI::Option* option) { return !option->get_positional(); });
    // The widest listed synopsis sets the column where every description starts, two spaces past
    // it.
    size_t width = 0;
    for (const CLI::Option* option : named) width = std::max(width, Synopsis(*option, true).size());

    std::string usage = "Usage: " + name;
    std::string list;
    for (const CLI::Option* option : named) {
      // --help and --version are listed but left out of the usage line.
      if (option != app->get_help_ptr() && option != app->get_version_ptr())
        usage += " [" + Synopsis(*option) + "]";
      const std::string synopsis = Synopsis(*option, true);
      list +=
          "  " + synopsis + std::string(width + 2 - synopsis.size(), ' ') + option->get_description() + "\n";
    }
    for (const CLI::Option* option :
         app->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
      // A positional taking more than one value, as FILE does, is shown with "...".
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
           // The ValidationError is a CLI11 ParseError, which ParseCountOptions reports with this
           // message.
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
             // Records that the level came from the command line rather than the default.
             options.TriggerGiven = true;
             return true;
           });
  AddValue(app, "--prescaler", "N", "division ratio of the external prescaler, 1 or more (default 1)",
           "a whole number of 1 or more", [&options](std::string_view value) {
             const auto prescaler = TextToInt(value);
             // A prescaler that is valid alone may still break the counting range with the
             // calibration factor; ParseCountOptions checks the pair after parsing.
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
  AddValue(app, "--method", "M", OneOf(Methods()), MethodNames(), [&options](std::string_view value) {
    const auto method = MethodFromString(value);
    if (!method) return false;
    options.Method = *method;
    return true;
  });
  AddValue(app, "--gate", "SECONDS", "gate time of fit, reciprocal and auto, 0.1 to 100 (default 1)",
           "a number of seconds from 0.1 to 100", [&options](std::string_view value) {
             const auto seconds = TextToFloat(value, '.');
             if (!seconds || !GateSecondsValid(*seconds)) return false;
             options.GateSeconds = *seconds;
             return true;
           });
  AddValue(app, "--nominal", "HZ", "nominal frequency: adds each reading's fractional deviation from it",
           "a positive number of hertz", [&options](std::string_view value) {
             const auto hz = TextToFloat(value, '.');
             // Written as !(x > 0) so that a NaN, which compares false, is refused too.
             if (!hz || !(*hz > 0)) return false;
             options.Nominal = *hz;
             return true;
           });
  app.add_flag("--stats", options.Stats,
               "statistics and Allan deviations after the readings of each file (of --function: those that "
               "apply)");
  AddValue(app, "--stats-file", "FILE", "the statistics as a table of their own in FILE (csv, or tsv)",
           "a file name", [&options](std::string_view value) {
             // An empty name is refused; any other text is kept as the file name.
             if (value.empty()) return false;
             options.StatsFile = std::string(value);
             return true;
           });
  AddValue(app, "--format", "F", OneOf(Writers()), WriterNames(), [&options](std::string_view value) {
    // FindWriter answers null for an unknown name, which refuses the value.
    options.Format = FindWriter(value);
    return options.Format != nullptr;
  });
  AddValue(app, "--function", "F", OneOf(CounterFunctions()), CounterFunctionNames(),
           [&options](std::string_view value) {
             const auto function = CounterFunctionFromString(value);
             if (!function) return false;
             options.Function = *function;
             return true;
           });
  AddValue(app, "--level", "FRACTION",
           "time edges at this fraction of the peak-to-peak, 0 to 1 (default: the band's centre)",
           "a number from 0 to 1", [&options](std::string_view value) {
             const auto fraction = TextToFloat(value, '.');
             // Both ends count: 0 and 1 are accepted.
             if (!fraction || !(*fraction >= 0 && *fraction <= 1)) return false;
             options.LevelFraction = *fraction;
             return true;
           });
  AddValue(app, "--channel", "N", "channel to measure, or channel A of two, from 1 (default 1)",
           "a whole number of 1 or more", [&options](std::string_view value) {
             const auto channel = TextToInt(value);
             if (!channel || *channel < 1) return false;
             options.Channel = *channel;
             return true;
           });
  AddValue(app, "-j,--jobs", "N",
           "the gate counter's seconds counted on N threads at once (default: one per core)",
           "a whole number from 1 to " + std::to_string(MaxJobs), [&options](std::string_view value) {
             const auto jobs = TextToInt(value);
             // From 1 to MaxJobs, 64.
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
  // Lets --device stand alone without a name.
  app.get_option("--device")->expected(0, 1);
  AddValue(app, "--seconds", "N", "stop live input after N seconds", "a positive number up to 1e9 (31 years)",
           [&options](std::string_view value) {
             // Counted in frames: a bound keeps N times the sample rate a whole number.
             const auto seconds = TextToFloat(value, '.');
             if (!seconds || !(*seconds > 0 && *seconds <= 1e9)) return false;
             options.Seconds = *seconds;
             return true;
           });
  AddValue(app, "--reference", "HZ|pps",
           "the other of the first two channels carries a reference tone of HZ, or 1 PPS pulses: readings "
           "no longer depend on the sound card's clock",
           "a positive frequency in Hz or pps", [&options](std::string_view value) {
             // "pps" selects pulses; an earlier Hz is cleared first, so a later --reference
             // replaces an earlier one in full.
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
  AddValue(app, "--scpi", "[ADDR:]PORT",
           "serve the measurement as a SCPI instrument on TCP PORT (5025 is usual), on the loopback "
           "interface unless an IPv4 ADDR is given (0.0.0.0: every interface, open to the network)",
           "PORT or ADDR:PORT", [&options](std::string_view value) {
             // Only text ParseListenAddress accepts is kept, as it was given.
             if (!ParseListenAddress(value)) return false;
             options.Scpi = std::string(value);
             return true;
           });
  app.set_help_flag("--help", "show this text");
  app.set_version_flag("--version", std::string("tavric-count ") + TavricVersion, "show the version");
  // FILE collects every argument that is not an option.
  app.add_option("FILE", options.Files);
}

// The functions whose readings make a phase record.
bool HasARecord(CounterFunction function) {
  // Only functions with deviations keep a phase record, the one thing whole-record writers accept.
  return DeviationsOf(function) != FunctionDeviations::None;
}

// What --function and --level ask of the other options.
std::string FunctionClash(const CountOptions& options, const CLI::App& app) {
  const CounterFunction function = options.Function;
  // The functions that time edges, the only ones --level applies to.
  const bool edges = function == CounterFunction::Duty || function == CounterFunction::WidthPositive ||
                     function == CounterFunction::WidthNegative || function == CounterFunction::Interval ||
                     function == CounterFunction::Totalize;
  if (options.LevelFraction && !edges)
    return "--level belongs to --function duty, width+, width-, interval or totalize";
  // Frequency needs no further check here; --level is settled above for every function.
  if (function == CounterFunction::Frequency) return {};
  const std::string name = "--function " + std::string(ToString(function));
  if (UsesTwoChannels(function) && options.Channel > 2) return name + ": channels A and B are the first two";
  if (options.Referenced()) return name + " and --reference: one at a time";
  if (options.Readings) return name + " measures sound, not --readings";
  if (function == CounterFunction::Totalize && (options.Stats || options.StatsFile))
    return "--stats with " + name + ": a count of edges has no statistics";
  if (options.Average || options.Nominal) return "--average and --nominal belong to --function frequency";
  // A whole-record format with a function that keeps no record is refused, naming both kinds of
  // writer and the functions that fit.
  if (options.Format->WholeRecord() && !HasARecord(function))
    return name + ": --format " + WriterNames(LineEachReading) + "; --format " + WriterNames(WholeRecord) +
           " is for --function " + CounterFunctionNames(HasARecord);
  if (function != CounterFunction::Period && app.count("--method") > 0)
    return "--method belongs to --function frequency and period";
  if (function != CounterFunction::Period && app.count("--prescaler") > 0)
    return "--prescaler belongs to --function frequency and period: the other functions see the divided "
           "signal";
  return {};
}

// What the options mean together; an error names the clash.
std::string Reconcile(CountOptions& options, const CLI::App& app) {
  // Giving any of these on the command line sets SayDoubtfulSeconds; app.count looks at presence,
  // not value.
  for (const char* name : {"--method", "--gate", "--nominal", "--stats", "--stats-file", "--format",
                           "--channel", "--readings", "--tau0", "--function", "--level"})
    if (app.count(name) > 0) options.SayDoubtfulSeconds = true;
  const Writer& tsv = *FindWriter("tsv");
  if (options.Tsv) {
    if (app.count("--format") > 0 && options.Format != &tsv) return "--tsv and --format clash";
    // GateColumns is set only when --tsv comes without --format, so the gate counter keeps its own
    // columns; PlainGateCount reads it.
    options.GateColumns = app.count("--format") == 0;
    options.Format = &tsv;
  }
  const bool frequencyOrPeriod =
      options.Function == CounterFunction::Frequency || options.Function == CounterFunction::Period;
  // The gate method counts whole seconds, so only a --gate other than 1 is refused, and not with a
  // reference or --scpi.
  if (options.Method == Method::Gate && !options.Referenced() && frequencyOrPeriod && !options.Scpi &&
      app.count("--gate") > 0 && options.GateSeconds != 1)
    return "--gate needs --method fit, reciprocal, harmonic or auto: the gate counter counts whole seconds";
  if (options.Average && options.Method != Method::Gate && !options.Referenced())
    return "--average belongs to --method gate, or to --reference";
  if (options.Stats && options.Format->WholeRecord())
    return "--stats cannot go into a --format " + WriterNames(WholeRecord) + " file";
  // --stats prints beside readings only with the text writer or with --readings; any other format
  // needs --stats-file.
  if (options.Stats && options.Format != &TextWriter() && !options.Readings && !options.StatsFile)
    return "--stats beside --format " + std::string(options.Format->Name) +
           ": the statistics are a table of their own, --stats-file FILE";
  if (options.Readings && options.Format->WholeRecord())
    return "--readings prints statistics: --format " + WriterNames(LineEachReading);
  if (options.Readings && options.StatsFile) return "--readings prints the statistics: no --stats-file";
  // The function checks run after the general ones, so their clash is reported only when none
  // above applied.
  if (const std::string clash = FunctionClash(options, app); !clash.empty()) return clash;
  if (options.Device && !options.Files.empty()) return "--device reads live input, not FILE";
  if (options.Device && options.Readings) return "--readings reads FILEs of readings, not --device";
  if (options.Seconds && !options.Device) return "--seconds is for live input (--device)";
  if (options.Scpi && (options.Readings || options.Referenced() || options.Stats))
    return "--scpi serves readings of one channel: not --readings, --reference or --stats";
  // With a reference the signal and reference take the first two channels and calibrate every
  // reading, so --channel above 2, --readings and --calibration are refused.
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
  // The help text takes HelpFormatter's layout instead of CLI11's own.
  app->formatter(std::make_shared<HelpFormatter>());
  app->footer(
      "Each FILE is read with libsndfile (WAV, FLAC, ...); its first channel is used unless --channel\n"
      "says otherwise. One line per second; a final part of a second is not counted. Exit status 2 on\n"
      "bad options or files. fit, reciprocal, harmonic and auto take any sample rate and show each reading\n"
      "with its standard uncertainty; doubtful signals are flagged and summed up on stderr.\n"
      "--scpi serves a SCPI instrument (MEAS:FREQ?, MEAS:PHAS?, READ?, ...; see the README) in place of\n"
      "the lines: frequency and period by fit, reciprocal or auto (auto for gate), the other functions as\n"
      "--function measures them, in the gate a client asks for. FILEs (and -) are read at the pace they\n"
      "were recorded; after the last, queries for readings answer 9.91E+37 with error -420, and\n"
      "tavric-count ends once no client is connected. SIGINT or SIGTERM end it at any time.");
  // Later values win, as with most programs; unknown options are reported in our own words.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Unknown arguments are kept for remaining(), so ParseCountOptions can name them in its own
  // words.
  app->allow_extras();
  DeclareOptions(*app, options);
  return app;
}

// CLI11 names the option that lacks its value at the start of its message.
std::string OptionLackingValue(const CLI::App& app, const CLI::ArgumentMismatch& error) {
  // The first option whose name followed by a colon begins the message is named; if none matches,
  // "an option" is said.
  const std::string_view message = error.what();
  for (const CLI::Option* option : app.get_options()) {
    const std::string name = option->get_name();
    if (message.starts_with(name + ":")) return name;
  }
  return "an option";
}

}  // namespace

// With --tsv and no --format, Format is the tsv writer but GateColumns keeps this a plain gate
// count.
bool CountOptions::PlainGateCount() const {
  // By name: the live-input module has its own copy of the writers' table.
  return Function == CounterFunction::Frequency && Method == Method::Gate && !Referenced() && !Stats &&
         !StatsFile && !Nominal && !Readings && (Format->Name == TextWriter().Name || GateColumns);
}

// The checks run in order, so a function other than frequency wins first; e.g. --method gate
// --stats gives GateReadings, since --stats rules out the plain gate count.
Analysis AnalysisOf(const CountOptions& options) {
  if (options.Function != CounterFunction::Frequency) return Analysis::Function;
  if (options.Referenced()) return Analysis::Referenced;
  if (options.PlainGateCount()) return Analysis::GateLines;
  if (options.Method == Method::Gate) return Analysis::GateReadings;
  return Analysis::HighResolution;
}

ParsedOptions ParseCountOptions(std::span<const std::string_view> arguments) {
  ParsedOptions parsed;
  // Set before parsing, so a --jobs given replaces it.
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
  // Only the first unknown argument is named.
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
