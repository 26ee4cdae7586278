#pragma once

// What the window asks of the inputs: the list to offer, and the step that makes one of them,
// and one of its channels, what the next opening of its wave-input device records.

#include <cstdint>
#include <vector>

#include "platform/devices/InputDevices.h"

namespace Tavric {

class InputChooser {
 public:
  virtual ~InputChooser() = default;
  [[nodiscard]] virtual std::vector<InputDevice> Inputs() = 0;
  // `channel` from 0.
  virtual void Choose(const InputDevice& input, uint16_t channel) = 0;
};

// The system's default input and nothing else, for a wave-input system without a list.
class SystemDefaultInput final : public InputChooser {
 public:
  std::vector<InputDevice> Inputs() override { return ListInputs({}, {}); }
  void Choose(const InputDevice& /*input*/, uint16_t /*channel*/) override {}
};

// The sound card's inputs, through PortAudio and the sound server.
class PortAudioInputs final : public InputChooser {
 public:
  explicit PortAudioInputs(PortAudioWaveIn& api) : Api(api) {}
  std::vector<InputDevice> Inputs() override { return ListInputs(Api); }
  void Choose(const InputDevice& input, uint16_t channel) override {
    RouteServerSource(input);
    Api.SetMonoChannel(channel);
  }

 private:
  PortAudioWaveIn& Api;
};

}  // namespace Tavric
