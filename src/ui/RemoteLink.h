#pragma once

// tavric --scpi: the window's reading of each buffer, served as a SCPI instrument. The gate is
// the window's buffer; FREQuency or PERiod, as a client configures.

#include <atomic>
#include <string>
#include <string_view>

#include "measurement/MeasurementState.h"
#include "remote/ScpiServer.h"

namespace Tavric {

class RemoteLink final : public MeasurementControl {
 public:
  RemoteLink();
  RemoteLink(const RemoteLink&) = delete;
  RemoteLink& operator=(const RemoteLink&) = delete;

  // "PORT" or "ADDR:PORT"; an error in words, or empty once it listens.
  [[nodiscard]] std::string Listen(std::string_view address);
  [[nodiscard]] uint16_t Port() const { return Server.Port(); }

  // The buffer's reading: the calibrated frequency, to half a count of the prescaler in the
  // buffer's time (a uniform uncertainty). Allocates nothing.
  void Push(const MeasurementState& state) noexcept;

  // Server thread.
  void Apply(const MeasurementSettings& settings) override { Function = settings.Function; }

 private:
  std::atomic<ScpiFunction> Function{ScpiFunction::Frequency};
  ScpiServer Server;
};

}  // namespace Tavric
