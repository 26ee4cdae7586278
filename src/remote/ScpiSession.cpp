/*
 * Runs SCPI commands for one connection against the Instrument that all connections share. A
 * static table maps a header pattern plus the query flag to an Action. Run finds the entry for
 * each command taken from the current ScpiLine, checks its parameters and performs it, and answers
 * are joined into one ';'-separated response line. Commands that need readings start a Collection;
 * Run then returns false and Continue stops, leaving the rest of the line in Current. Take, Tick
 * or a new RunLine later ends or interrupts the wait, and EndWait answers and lets Continue resume
 * the same line.
 */
#include "remote/ScpiSession.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "TavricVersion.h"

namespace Tavric {

namespace {

// What a table entry does; Run switches on it.
enum class Action {
  Identify,
  Reset,
  ClearStatus,
  OperationComplete,
  Wait,
  NextError,
  Version,
  Configure,
  ConfigureQuery,
  Measure,
  Read,
  Initiate,
  Fetch,
  Gate,
  GateQuery,
  SampleCount,
  SampleCountQuery,
  AverageState,
  AverageStateQuery,
  AverageAll,
  AverageClear,
  Format,
  FormatQuery,
  Uncertainty,
};

// One understood header: its pattern, whether it is the query form, and, for CONFigure and
// MEASure, which function.
struct Entry {
  ScpiPattern Pattern;
  bool Query;
  Action Does;
  ScpiFunction Function = ScpiFunction::Frequency;
};

// A pattern may appear twice, once as a command and once as a query. Run matches both the pattern
// and Query, so "FREQ:GATE:TIME 1" finds Gate while "FREQ:GATE:TIME?" finds GateQuery. Each
// function in AllFunctions adds a CONFigure:<name> command and a MEASure:<name>? query.
std::vector<Entry> MakeTable() {
  std::vector<Entry> table{
      {ScpiPattern("*IDN"), true, Action::Identify},
      {ScpiPattern("*RST"), false, Action::Reset},
      {ScpiPattern("*CLS"), false, Action::ClearStatus},
      {ScpiPattern("*OPC"), true, Action::OperationComplete},
      {ScpiPattern("*WAI"), false, Action::Wait},
      {ScpiPattern("SYSTem:ERRor[:NEXT]"), true, Action::NextError},
      {ScpiPattern("SYSTem:VERSion"), true, Action::Version},
      {ScpiPattern("CONFigure"), true, Action::ConfigureQuery},
      {ScpiPattern("READ"), true, Action::Read},
      {ScpiPattern("INITiate[:IMMediate]"), false, Action::Initiate},
      {ScpiPattern("FETCh"), true, Action::Fetch},
      {ScpiPattern("[SENSe:]FREQuency:GATE:TIME"), false, Action::Gate},
      {ScpiPattern("[SENSe:]FREQuency:GATE:TIME"), true, Action::GateQuery},
      {ScpiPattern("SAMPle:COUNt"), false, Action::SampleCount},
      {ScpiPattern("SAMPle:COUNt"), true, Action::SampleCountQuery},
      {ScpiPattern("CALCulate:AVERage:STATe"), false, Action::AverageState},
      {ScpiPattern("CALCulate:AVERage:STATe"), true, Action::AverageStateQuery},
      {ScpiPattern("CALCulate:AVERage:ALL"), true, Action::AverageAll},
      {ScpiPattern("CALCulate:AVERage:CLEar"), false, Action::AverageClear},
      {ScpiPattern("FORMat[:DATA]"), false, Action::Format},
      {ScpiPattern("FORMat[:DATA]"), true, Action::FormatQuery},
      {ScpiPattern("CALCulate:UNCertainty"), true, Action::Uncertainty},
  };
  for (const ScpiFunction function : AllFunctions) {
    const std::string name(ToString(function));
    table.push_back({ScpiPattern("CONFigure:" + name), false, Action::Configure, function});
    table.push_back({ScpiPattern("MEASure:" + name), true, Action::Measure, function});
  }
  return table;
}

// Built once, on first use, and then shared by every session; a function-local static is
// initialised only once even when called from several threads.
const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = MakeTable();
  return table;
}

// Rebuilds the header for error details: nodes {"FREQ", "GATE"} as a query give "FREQ:GATE?".
std::string Joined(const std::vector<std::string>& nodes, bool query) {
  std::string text;
  for (const std::string& node : nodes) text += (text.empty() ? "" : ":") + node;
  return query ? text + '?' : text;
}

std::string Nr3(double value, int digits) {
  std::string text;
  AppendNr3(value, digits, text);
  return text;
}

// The short form of the function's header: FREQ:RAT for FREQuency:RATio.
std::string ShortName(ScpiFunction function) {
  std::string name;
  for (const char c : ToString(function))
    if (c == ':' || std::isupper(static_cast<unsigned char>(c))) name += c;
  return name;
}

}  // namespace

// Starts with default settings except the gate, which takes the offer's default. Nothing is
// applied to the measurement until the first Change that differs.
Instrument::Instrument(std::string model, const MeasurementOffer& offer, MeasurementControl& control)
    : ModelName(std::move(model)), Offered(offer), Control(control) {
  Current.GateSeconds = offer.GateDefault;
}

// Only a real difference reaches Control.Apply, so repeating CONF or *RST with unchanged settings
// does not call Apply again.
void Instrument::Change(const MeasurementSettings& settings) {
  if (settings == Current) return;
  Current = settings;
  Control.Apply(settings);
}

void ScpiSession::RunLine(std::string line, double now, std::string& out) {
  // A new line arriving while one still waits interrupts it. QueryInterrupted is queued, the
  // pending answers and the collection are discarded, and the rest of the old line is lost when
  // Current is replaced.
  if (Waiting != Wait::None) {
    Shared.Errors.Push(ScpiError::QueryInterrupted);
    Waiting = Wait::None;
    Answers.clear();
    AnsweredSome = false;
    Gathered = {};
  }
  Current = ScpiLine(std::move(line));
  Continue(now, out);
}

// Takes and runs commands until the line ends, one of them must wait, or a parse error ends the
// line. While a command waits, the answers so far stay in Answers and nothing is written. A line
// without any query writes nothing, not even a newline.
void ScpiSession::Continue(double now, std::string& out) {
  while (true) {
    ScpiLine::Next next = Current.Take();
    if (next.Error) Shared.Errors.Push(next.Error->Error, next.Error->Detail);
    if (!next.Command) break;
    if (!Run(*next.Command, now)) return;  // waits; Take or Tick go on
  }
  if (AnsweredSome) {
    out += Answers;
    out += '\n';
  }
  Answers.clear();
  AnsweredSome = false;
}

// Answers within one line are joined by ';', so "*IDN?;*OPC?" yields "<identity>;1".
void ScpiSession::Answer(std::string_view text) {
  if (AnsweredSome) Answers += ';';
  Answers += text;
  AnsweredSome = true;
}

void ScpiSession::Take(const ScpiReading& reading, double now, std::string& out) {
  // Ignored unless this session is collecting and the reading was made with the settings the
  // collection started with, so readings from before a change of function or gate do not count.
  if (!Gathered.Active || !(reading.Settings == Gathered.Settings)) return;
  if (!reading.Refused.empty()) {
    FinishCollection(reading.Refused, ScpiError::SettingsConflict);
    EndWait(now, out);
    return;
  }
  Gathered.Readings.push_back(reading);
  // Each accepted reading moves the deadline to now plus one gate plus the margin; with a 1 s
  // gate, that is now + 3 s.
  Gathered.Deadline = now + Gathered.Settings.GateSeconds + ReadingTimeoutMargin;
  if (static_cast<int>(Gathered.Readings.size()) < Gathered.Count) return;
  FinishCollection({});
  EndWait(now, out);
}

// Ends a collection when the measurement has ended or the deadline has passed; in both cases the
// missing readings are padded.
void ScpiSession::Tick(double now, std::string& out) {
  if (!Gathered.Active) return;
  if (Shared.Ended())
    FinishCollection("the measurement has ended");
  else if (now >= Gathered.Deadline)
    FinishCollection("no reading within the gate time + 2 s");
  else
    return;
  EndWait(now, out);
}

// Adds the wait's answer and resumes the line. READ?, MEASure? and FETCh? get their readings,
// *OPC? gets "1", and *WAI gets nothing. Without a waiting command it does nothing, and the
// readings stay in Gathered for a later FETCh?.
void ScpiSession::EndWait(double now, std::string& out) {
  if (Waiting == Wait::None) return;
  if (Waiting == Wait::Readings) AnswerReadings();
  if (Waiting == Wait::OperationComplete) Answer("1");
  Waiting = Wait::None;
  Continue(now, out);
}

std::optional<double> ScpiSession::Deadline() const {
  if (!Gathered.Active) return std::nullopt;
  return Gathered.Deadline;
}

// Starts a new collection with the current shared settings and sample count. The first deadline
// allows two gate times plus the margin; with a 1 s gate, that is now + 4 s. The statistics are
// cleared, and if the measurement has already ended, the collection finishes at once.
void ScpiSession::Initiate(double now) {
  Gathered = Collection{true,
                        true,
                        Shared.Settings(),
                        Shared.SampleCount,
                        {},
                        now + Shared.Settings().GateSeconds * 2 + ReadingTimeoutMargin};
  Gathered.Readings.reserve(static_cast<size_t>(Shared.SampleCount));
  Shared.ClearStatistics();
  if (Shared.Ended()) FinishCollection("the measurement has ended");
}

// The readings gathered are final: what is missing reads 9.91E+37, and `error` with `why` says why.
void ScpiSession::FinishCollection(std::string_view why, ScpiError error) {
  // With a reason, the readings are padded with invalid ones up to Count. For example, 2 of 5
  // readings followed by a timeout give 5 values, the last 3 invalid. Without a reason, Count
  // readings were taken and nothing is added.
  Gathered.Active = false;
  if (!why.empty()) {
    Shared.Errors.Push(error, why);
    ScpiReading missing;
    missing.Valid = false;
    Gathered.Readings.resize(static_cast<size_t>(Gathered.Count), missing);
  }
  const auto doubtful =
      std::count_if(Gathered.Readings.begin(), Gathered.Readings.end(),
                    [](const ScpiReading& reading) { return reading.Doubtful || reading.AfterGap; });
  if (doubtful > 0)
    Shared.Errors.Push(ScpiError::DataQuestionable,
                       std::to_string(doubtful) + " of the readings doubtful or after a gap");
  // Each valid reading becomes the last value and uncertainty, and, while averaging is on, updates
  // the statistics.
  for (const ScpiReading& reading : Gathered.Readings) {
    if (!reading.Valid) continue;
    Shared.LastValue = reading.Value;
    Shared.LastUncertainty = reading.Uncertainty;
    if (!Shared.Averaging) continue;
    // Welford's running mean and deviation.
    ++Shared.StatCount;
    // StatM2 accumulates squared deviations: readings 1 and 3 give a mean of 2, an M2 of 2 and a
    // deviation of sqrt(2 / 1).
    const double delta = reading.Value - Shared.StatMean;
    Shared.StatMean += delta / static_cast<double>(Shared.StatCount);
    Shared.StatM2 += delta * (reading.Value - Shared.StatMean);
    Shared.StatMin = Shared.StatCount == 1 ? reading.Value : std::min(Shared.StatMin, reading.Value);
    Shared.StatMax = Shared.StatCount == 1 ? reading.Value : std::max(Shared.StatMax, reading.Value);
  }
}

// One comma-separated NR3 value per reading. A valid reading is printed to the digits its
// uncertainty supports; an invalid one is printed as NotANumber to 15 digits.
void ScpiSession::AnswerReadings() {
  std::string text;
  for (const ScpiReading& reading : Gathered.Readings) {
    if (!text.empty()) text += ',';
    if (reading.Valid)
      AppendNr3(reading.Value, SupportedDigits(reading.Value, reading.Uncertainty), text);
    else
      AppendNr3(NotANumber, 15, text);
  }
  Answer(text);
}

// Resets the shared sample count, averaging, statistics and last values, and this session's
// collection. The error queue is left alone. Clearing Gathered also clears Initiated, so a FETCh?
// right after *RST queues DataStale.
void ScpiSession::ResetState() {
  Shared.SampleCount = 1;
  Shared.Averaging = false;
  Shared.ClearStatistics();
  Shared.LastValue = Shared.LastUncertainty = NotANumber;
  Gathered = {};
}

// Allows at most three parameters, each a keyword, the channel "(@1)" or a decimal. The first
// parameter that is none of these is queued as DataType.
bool ScpiSession::OnlyExpectedParameters(const ScpiCommand& command) {
  // MEASure and CONFigure take an expected value and a resolution, which a counter of readings
  // has no use for, and a channel list: DEF, MIN, MAX, a number or (@1).
  if (command.Parameters.size() > 3) {
    Shared.Errors.Push(ScpiError::ParameterNotAllowed);
    return false;
  }
  for (const std::string& parameter : command.Parameters) {
    if (parameter == "DEF" || parameter == "DEFAULT" || parameter == "MIN" || parameter == "MINIMUM" ||
        parameter == "MAX" || parameter == "MAXIMUM" || parameter == "(@1)" || ParseDecimal(parameter))
      continue;
    Shared.Errors.Push(ScpiError::DataType, parameter);
    return false;
  }
  return true;
}

// Checks the parameters first, then that the offer has the function. On success it sets the
// function and drops any collection, so a following FETCh? reports that nothing was initiated.
bool ScpiSession::Configure(ScpiFunction function, const ScpiCommand& command) {
  if (!OnlyExpectedParameters(command)) return false;
  if (!Shared.Offer().Functions.Has(function)) {
    Shared.Errors.Push(ScpiError::SettingsConflict, ShortName(function) + " is not available");
    return false;
  }
  // As a counter's CONFigure and MEASure do, one reading at a time from here on.
  Shared.SampleCount = 1;
  MeasurementSettings settings = Shared.Settings();
  settings.Function = function;
  Shared.Change(settings);
  Gathered = {};
  return true;
}

void ScpiSession::SetGate(const std::vector<std::string>& parameters) {
  if (parameters.empty()) {
    Shared.Errors.Push(ScpiError::MissingParameter);
    return;
  }
  if (parameters.size() > 1) {
    Shared.Errors.Push(ScpiError::ParameterNotAllowed);
    return;
  }
  const MeasurementOffer& offer = Shared.Offer();
  const std::string& text = parameters[0];
  // The decimal is parsed first, and the keywords replace its result; any text that is neither
  // gives DataType.
  std::optional<double> seconds = ParseDecimal(text);
  if (text == "MIN" || text == "MINIMUM")
    seconds = offer.GateMin;
  else if (text == "MAX" || text == "MAXIMUM")
    seconds = offer.GateMax;
  else if (text == "DEF" || text == "DEFAULT")
    seconds = offer.GateDefault;
  if (!seconds) {
    Shared.Errors.Push(ScpiError::DataType, text);
    return;
  }
  // A gate the measurement cannot make, within a part in a million of its limits.
  if (*seconds < offer.GateMin * (1 - 1e-6) || *seconds > offer.GateMax * (1 + 1e-6)) {
    Shared.Errors.Push(ScpiError::DataOutOfRange, text);
    return;
  }
  MeasurementSettings settings = Shared.Settings();
  // The tolerance lets a value a hair outside the limits pass, for example 10.000001 against a
  // maximum of 10; clamping then stores the limit itself.
  settings.GateSeconds = std::clamp(*seconds, offer.GateMin, offer.GateMax);
  Shared.Change(settings);
  // A new gate drops the collection, so readings made with the old settings are never fetched.
  Gathered = {};
}

// Matches the full path-resolved nodes first, and only if nothing matches tries the typed nodes
// alone from the root. For example, "SAMP:COUN 5;READ?" gives Nodes {"SAMP", "READ"} with Typed 1,
// which matches nothing, so {"READ"} is tried next.
bool ScpiSession::Run(const ScpiCommand& command, double now) {
  const std::vector<std::string> typed(command.Nodes.end() - static_cast<std::ptrdiff_t>(command.Typed),
                                       command.Nodes.end());
  const Entry* found = nullptr;
  for (const std::vector<std::string>* nodes : {&command.Nodes, &typed}) {
    for (const Entry& entry : Table()) {
      if (entry.Query == command.Query && entry.Pattern.Matches(*nodes)) {
        found = &entry;
        break;
      }
    }
    if (found) break;
  }
  if (!found) {
    Shared.Errors.Push(ScpiError::UndefinedHeader, Joined(command.Nodes, command.Query));
    return true;
  }
  // Only these actions take parameters; any other command given parameters is refused before it
  // runs.
  const bool takesParameters = found->Does == Action::Gate || found->Does == Action::SampleCount ||
                               found->Does == Action::AverageState || found->Does == Action::Format ||
                               found->Does == Action::Configure || found->Does == Action::Measure;
  if (!takesParameters && !command.Parameters.empty()) {
    Shared.Errors.Push(ScpiError::ParameterNotAllowed, Joined(command.Nodes, command.Query));
    return true;
  }
  const std::vector<std::string>& parameters = command.Parameters;
  switch (found->Does) {
    case Action::Identify:
      // Four fields: the literal maker, the model, a serial of 0 and the version.
      Answer("Tavric," + Shared.Model() + ",0," + TavricVersion);
      return true;
    case Action::Reset: {
      ResetState();
      MeasurementSettings settings;
      settings.GateSeconds = Shared.Offer().GateDefault;
      Shared.Change(settings);
      return true;
    }
    case Action::ClearStatus:
      Shared.Errors.Clear();
      return true;
    case Action::OperationComplete:
    case Action::Wait:
      // While a collection is active, *OPC? and *WAI wait; a *WAI wait ends without any answer.
      if (Gathered.Active) {
        Waiting = found->Does == Action::OperationComplete ? Wait::OperationComplete : Wait::Complete;
        return false;
      }
      if (found->Does == Action::OperationComplete) Answer("1");
      return true;
    case Action::NextError:
      Answer(Shared.Errors.Next());
      return true;
    case Action::Version:
      Answer("1999.0");
      return true;
    case Action::ConfigureQuery:
      Answer('"' + ShortName(Shared.Settings().Function) + '"');
      return true;
    case Action::Configure:
      Configure(found->Function, command);
      return true;
    // MEASure configures and falls through to READ, which initiates, and then to FETCh. A failed
    // CONFigure stops here without initiating. After Initiate, READ and MEASure never hit
    // DataStale; they wait unless the collection has already finished.
    case Action::Measure:
      if (!Configure(found->Function, command)) return true;
      [[fallthrough]];
    case Action::Read:
      Initiate(now);
      [[fallthrough]];
    case Action::Fetch:
      if (!Gathered.Initiated) {
        Shared.Errors.Push(ScpiError::DataStale, "nothing initiated");
        return true;
      }
      if (Gathered.Active) {
        Waiting = Wait::Readings;
        return false;
      }
      AnswerReadings();
      return true;
    case Action::Initiate:
      Initiate(now);
      return true;
    case Action::Gate:
      SetGate(parameters);
      return true;
    case Action::GateQuery:
      Answer(Nr3(Shared.Settings().GateSeconds, 15));
      return true;
    case Action::SampleCount: {
      if (parameters.size() != 1) {
        Shared.Errors.Push(parameters.empty() ? ScpiError::MissingParameter : ScpiError::ParameterNotAllowed);
        return true;
      }
      std::optional<double> count = ParseDecimal(parameters[0]);
      // MIN and DEF mean 1, and MAX means MaxSampleCount. The range is checked before rounding, so
      // 2.6 becomes 3 while 0.6 is out of range.
      if (parameters[0] == "MIN" || parameters[0] == "MINIMUM" || parameters[0] == "DEF" ||
          parameters[0] == "DEFAULT")
        count = 1;
      else if (parameters[0] == "MAX" || parameters[0] == "MAXIMUM")
        count = MaxSampleCount;
      if (!count)
        Shared.Errors.Push(ScpiError::DataType, parameters[0]);
      else if (*count < 1 || *count > MaxSampleCount)
        Shared.Errors.Push(ScpiError::DataOutOfRange, parameters[0]);
      else
        Shared.SampleCount = static_cast<int>(std::lround(*count));
      return true;
    }
    case Action::SampleCountQuery:
      // Printed with a leading '+', for example "+5".
      Answer("+" + std::to_string(Shared.SampleCount));
      return true;
    case Action::AverageState:
      if (parameters.size() != 1) {
        Shared.Errors.Push(parameters.empty() ? ScpiError::MissingParameter : ScpiError::ParameterNotAllowed);
      } else if (parameters[0] == "ON" || parameters[0] == "1") {
        // Switching from off to on starts fresh statistics; ON while already on keeps them.
        if (!Shared.Averaging) Shared.ClearStatistics();
        Shared.Averaging = true;
      } else if (parameters[0] == "OFF" || parameters[0] == "0") {
        Shared.Averaging = false;
      } else {
        Shared.Errors.Push(ScpiError::IllegalParameterValue, parameters[0]);
      }
      return true;
    case Action::AverageStateQuery:
      Answer(Shared.Averaging ? "1" : "0");
      return true;
    case Action::AverageAll: {
      // Mean, standard deviation, minimum, maximum of the readings gathered since averaging
      // was turned on, the last INITiate or CALC:AVER:CLE.
      const int digits = SupportedDigits(Shared.LastValue, Shared.LastUncertainty);
      const bool some = Shared.StatCount > 0;
      const double deviation =
          Shared.StatCount > 1 ? std::sqrt(Shared.StatM2 / static_cast<double>(Shared.StatCount - 1)) : 0;
      Answer(Nr3(some ? Shared.StatMean : NotANumber, digits) + ',' + Nr3(some ? deviation : NotANumber, 6) +
             ',' + Nr3(some ? Shared.StatMin : NotANumber, digits) + ',' +
             Nr3(some ? Shared.StatMax : NotANumber, digits));
      return true;
    }
    case Action::AverageClear:
      Shared.ClearStatistics();
      return true;
    case Action::Format:
      // Only ASCII is accepted, and since it is the only format, no state changes.
      if (parameters.empty())
        Shared.Errors.Push(ScpiError::MissingParameter);
      else if (parameters.size() > 1)
        Shared.Errors.Push(ScpiError::ParameterNotAllowed);
      else if (parameters[0] != "ASC" && parameters[0] != "ASCII")
        Shared.Errors.Push(ScpiError::IllegalParameterValue, parameters[0]);
      return true;
    case Action::FormatQuery:
      Answer("ASC");
      return true;
    case Action::Uncertainty:
      // NotANumber after *RST or before any valid reading.
      Answer(Nr3(Shared.LastUncertainty, 3));
      return true;
  }
  return true;
}

}  // namespace Tavric
