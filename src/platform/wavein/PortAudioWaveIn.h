#pragma once

// The wave-input system of the sound card, through PortAudio. Devices are PortAudio's input
// devices; WAVE_MAPPER is its default input. Samples arrive on PortAudio's callback thread.

#include <memory>

#include "platform/wavein/BufferedWaveIn.h"

namespace Tavric {

class PortAudioWaveIn final : public BufferedWaveIn {
 public:
  PortAudioWaveIn();
  ~PortAudioWaveIn() override;
  PortAudioWaveIn(const PortAudioWaveIn&) = delete;
  PortAudioWaveIn& operator=(const PortAudioWaveIn&) = delete;

  uint32_t waveInGetNumDevs() override;

 protected:
  std::unique_ptr<SampleStream> OpenStream(uint32_t deviceId, const WAVEFORMATEX& format, WaveInQueue& queue,
                                           MMRESULT& result) override;

 private:
  bool Initialized = false;  // Pa_Initialize succeeded; Pa_Terminate is owed
};

}  // namespace Tavric
