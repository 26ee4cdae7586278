#pragma once

// tavric-count --scpi: the counter's measurement served as a SCPI instrument. Readings are made
// by fit, reciprocal or auto (--method; auto for the gate counter, whose gate cannot change) in
// the gate a client asks for, and handed to the server as each gate ends.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/CountOptions.h"
#include "highres/GateAnalyser.h"
#include "remote/ScpiServer.h"

namespace Tavric {

class ScpiCounter {
 public:
  explicit ScpiCounter(const CountOptions& options);

  // Listens where --scpi says; an error in words, or empty.
  [[nodiscard]] std::string Listen();
  [[nodiscard]] uint16_t Port() const { return Server.Port(); }
  [[nodiscard]] size_t Clients() const { return Server.Clients(); }

  // The next samples of one channel at `rate`; a new rate, a gap or new settings start the gates
  // afresh.
  void Feed(std::span<const int16_t> samples, double rate);
  void Gap() { Analyser.reset(); }
  // No more samples will come.
  void End() { Server.EndMeasurement(); }

 private:
  struct Asked final : MeasurementControl {
    void Apply(const MeasurementSettings& settings) override;
    [[nodiscard]] MeasurementSettings Now() const;
    std::atomic<ScpiFunction> Function{ScpiFunction::Frequency};
    std::atomic<double> GateSeconds{1};
  };
  struct Pusher final : ReadingSink {
    void Add(const GateReading& reading) override;
    ScpiServer* Server = nullptr;
    MeasurementSettings Settings;
  };

  const CountOptions& Options;
  Asked Wanted;
  ScpiServer Server;
  Pusher Push;
  std::optional<GateAnalyser> Analyser;
  double Rate = 0;
  int64_t Fed = 0;
  std::vector<double> Wide;
};

// Serves the FILEs, each read in real time as if it were live input, one after the other. Then
// queries that wait for readings are answered 9.91E+37 and the program ends once no client is
// connected; SIGINT and SIGTERM end it at any time. The exit status.
[[nodiscard]] int ServeScpiFiles(const CountOptions& options);

}  // namespace Tavric
