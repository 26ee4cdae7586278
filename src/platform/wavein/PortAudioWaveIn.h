#pragma once

// The wave-input system of the sound card, through PortAudio. Devices are PortAudio's input
// devices; WAVE_MAPPER is its default input. Samples arrive on PortAudio's callback thread.
// A mono device takes one chosen channel of its input; stereo takes the first two.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wavein/BufferedWaveIn.h"

namespace Tavric {

class PortAudioWaveIn final : public BufferedWaveIn {
 public:
  PortAudioWaveIn();
  ~PortAudioWaveIn() override;
  PortAudioWaveIn(const PortAudioWaveIn&) = delete;
  PortAudioWaveIn& operator=(const PortAudioWaveIn&) = delete;

  // Starts PortAudio again when it found no input device and no stream is open.
  uint32_t waveInGetNumDevs() override;

  struct Input {
    std::string Name;     // PortAudio's, e.g. "pulse"
    std::string HostApi;  // e.g. "ALSA"
    uint16_t Channels = 0;
  };
  // The input devices by device id, and the id of the default one.
  [[nodiscard]] std::vector<Input> Inputs() const;
  [[nodiscard]] std::optional<uint32_t> DefaultInput() const;

  // The channel, 0 first, that devices opened from now on for mono take from their input.
  void SetMonoChannel(uint16_t channel) { MonoChannel = channel; }

 protected:
  [[nodiscard]] uint16_t MaxChannels() const override { return 2; }
  std::unique_ptr<SampleStream> OpenStream(uint32_t deviceId, const WAVEFORMATEX& format, WaveInQueue& queue,
                                           MMRESULT& result) override;

 private:
  [[nodiscard]] uint32_t InputCount() const;

  bool Initialized = false;  // Pa_Initialize succeeded; Pa_Terminate is owed
  uint16_t MonoChannel = 0;
};

}  // namespace Tavric
