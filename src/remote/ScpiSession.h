#pragma once

// One client's connection to the instrument: its line under way and the readings its INITiate
// gathers (FETCh? answers those of the same connection); everything else is the Instrument's,
// which all clients share.
//
// Lines run in order. A line that waits for readings (READ?, MEASure:...?, FETCh? while
// initiated, *OPC?, *WAI) goes on when they come, when the wait times out (the gate time plus
// 2 s without a reading: what is missing answers 9.91E+37 and -420 is queued), when the
// measurement ends (the same) or when it refuses the function (the same, with -221); the next
// line the client sends interrupts it (-410: the rest of the waiting line and its answers are
// dropped).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/ErrorQueue.h"
#include "remote/Measurement.h"
#include "remote/ScpiNumbers.h"
#include "remote/ScpiParser.h"

namespace Tavric {

// What every client shares: the measurement's settings and whether it has ended.
class Instrument {
 public:
  Instrument(std::string model, const MeasurementOffer& offer, MeasurementControl& control);

  [[nodiscard]] const std::string& Model() const { return ModelName; }
  [[nodiscard]] const MeasurementOffer& Offer() const { return Offered; }
  [[nodiscard]] const MeasurementSettings& Settings() const { return Current; }
  // Asks the measurement for `settings` when they differ from the current ones.
  void Change(const MeasurementSettings& settings);
  [[nodiscard]] bool Ended() const { return HasEnded; }
  void End() { HasEnded = true; }

  // The instrument's state, as every client sees it (a client may send each command on a
  // connection of its own): the error queue, the sample count, the statistics and the last
  // reading.
  ErrorQueue Errors;
  int SampleCount = 1;
  bool Averaging = false;
  int64_t StatCount = 0;
  double StatMean = 0, StatM2 = 0, StatMin = 0, StatMax = 0;
  double LastValue = NotANumber, LastUncertainty = NotANumber;
  void ClearStatistics() {
    StatCount = 0;
    StatMean = StatM2 = StatMin = StatMax = 0;
  }

 private:
  std::string ModelName;
  MeasurementOffer Offered;
  MeasurementControl& Control;
  MeasurementSettings Current;
  bool HasEnded = false;
};

inline constexpr double ReadingTimeoutMargin = 2;  // seconds past the gate time
inline constexpr int MaxSampleCount = 10000;

class ScpiSession {
 public:
  explicit ScpiSession(Instrument& instrument) : Shared(instrument) {}

  // Runs a line (without its newline); what it answers is appended to `out`, each answered line
  // ending in '\n'. `now` in seconds of the steady clock.
  void RunLine(std::string line, double now, std::string& out);
  // A reading has come.
  void Take(const ScpiReading& reading, double now, std::string& out);
  // Time has passed, or the measurement has ended: a wait may end.
  void Tick(double now, std::string& out);
  // When Tick must be called at the latest.
  [[nodiscard]] std::optional<double> Deadline() const;
  [[nodiscard]] ErrorQueue& Errors() { return Shared.Errors; }

 private:
  enum class Wait { None, Readings, Complete, OperationComplete };
  struct Collection {
    bool Initiated = false;  // an INITiate has been given since the last reset
    bool Active = false;     // readings are still being gathered
    MeasurementSettings Settings;
    int Count = 1;
    std::vector<ScpiReading> Readings;
    double Deadline = 0;
  };

  void Continue(double now, std::string& out);
  void EndWait(double now, std::string& out);
  // Runs one command; false when it must wait.
  bool Run(const ScpiCommand& command, double now);
  void Initiate(double now);
  void FinishCollection(std::string_view why, ScpiError error = ScpiError::QueryUnterminated);
  void AnswerReadings();
  void Answer(std::string_view text);
  void ResetState();
  void SetGate(const std::vector<std::string>& parameters);
  // False when the function cannot be configured (said in the error queue).
  bool Configure(ScpiFunction function, const ScpiCommand& command);
  [[nodiscard]] bool OnlyExpectedParameters(const ScpiCommand& command);

  Instrument& Shared;
  Collection Gathered;

  ScpiLine Current;
  Wait Waiting = Wait::None;
  std::string Answers;  // of the line under way, joined by ';'
  bool AnsweredSome = false;
};

}  // namespace Tavric
