#pragma once

// tavric-count --scpi: the counter's measurement served as a SCPI instrument. Frequency and
// period are made by fit, reciprocal or auto (--method; auto for the gate counter, whose gate
// cannot change), the other functions by the counter's function analyser, in the gate a client
// asks for, and handed to the server as each gate ends.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/CountOptions.h"
#include "highres/GateAnalyser.h"
#include "highres/functions/FunctionAnalyser.h"
#include "remote/ScpiServer.h"

namespace Tavric {

class ScpiCounter {
 public:
  explicit ScpiCounter(const CountOptions& options);

  // Listens where --scpi says; an error in words, or empty.
  [[nodiscard]] std::string Listen();
  [[nodiscard]] uint16_t Port() const { return Server.Port(); }
  [[nodiscard]] size_t Clients() const { return Server.Clients(); }

  // The next samples of channel A and, from a source of two channels, of channel B (as many, or
  // none), in 16-bit units at `rate`; a new rate, a gap or new settings start the gates afresh.
  // Functions of two channels are refused while B is empty. Allocates nothing once the gate's
  // buffers are made.
  void Feed(std::span<const double> a, std::span<const double> b, double rate);
  // The next samples of one channel.
  void Feed(std::span<const int16_t> samples, double rate);
  void Gap() {
    Analyser.reset();
    Functions.reset();
  }
  // No more samples will come.
  void End() { Server.EndMeasurement(); }

 private:
  struct Asked final : MeasurementControl {
    void Apply(const MeasurementSettings& settings) override;
    [[nodiscard]] MeasurementSettings Now() const;
    std::atomic<ScpiFunction> Function{ScpiFunction::Frequency};
    std::atomic<double> GateSeconds{1};
  };
  struct Pusher final : ReadingSink, FunctionSink {
    void Add(const GateReading& reading) override;
    void Add(const FunctionReading& reading) override;
    ScpiServer* Server = nullptr;
    MeasurementSettings Settings;
  };
  // Starts the gates afresh when the rate or the settings asked for have changed.
  void Restart(const MeasurementSettings& now, double rate);

  const CountOptions& Options;
  Asked Wanted;
  ScpiServer Server;
  Pusher Push;
  std::optional<GateAnalyser> Analyser;       // frequency and period
  std::optional<FunctionAnalyser> Functions;  // the other functions
  double Rate = 0;
  int64_t Fed = 0;
  std::vector<double> Wide;
};

// Serves the FILEs (standard input, pipes and FIFOs as well), each read in real time as if it were live
// input, one after the other. Then queries that wait for readings are answered 9.91E+37 and the program ends
// once no client is connected; SIGINT and SIGTERM end it at any time. The exit status.
[[nodiscard]] int ServeScpiFiles(const CountOptions& options);

}  // namespace Tavric
