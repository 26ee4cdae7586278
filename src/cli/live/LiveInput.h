#pragma once

// A sound input for tavric-count: the chosen device through the wave-input layer, recorded in
// buffers of one second that the counting thread takes in order and hands back.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/devices/InputChooser.h"
#include "platform/wavein/WaveIn.h"

namespace Tavric {

class LiveInput final : public MessageTarget {
 public:
  LiveInput(WaveInApi& api, InputChooser& inputs) : Api(api), Inputs(inputs) {}
  LiveInput(const LiveInput&) = delete;
  LiveInput& operator=(const LiveInput&) = delete;
  ~LiveInput();

  // Records `input` at `rate`: both of its first two channels (interleaved) when `channels` is
  // 2, else channel `channel` (from 0). An error in words, or empty when input runs.
  [[nodiscard]] std::string Start(const InputDevice& input, uint16_t channels, uint16_t channel,
                                  uint32_t rate);

  struct Buffer {
    std::span<const int16_t> Samples;  // interleaved frames of one second
    uint32_t FramesLost = 0;           // lost just before them
  };
  // The next full buffer, waiting for it; nothing once `stop` is set or input failed. The
  // buffer stays ours until the next call. No buffer for SilenceLimit ends input too: a device
  // whose server has gone may just stop calling.
  [[nodiscard]] std::optional<Buffer> Next(const std::atomic<bool>& stop);
  static constexpr std::chrono::seconds SilenceLimit{5};

  // Why input ended by itself (the device's error, or the silence), once it has; empty while it
  // runs or when it was stopped.
  [[nodiscard]] std::string EndReason();

  // Stops input and gives every buffer back; the destructor does it too.
  void Stop();

  // Audio thread: a filled buffer.
  void PostDeviceMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  static constexpr size_t BufferCount = 4;

  WaveInApi& Api;
  InputChooser& Inputs;
  HWAVEIN Handle = 0;
  std::array<std::vector<int16_t>, BufferCount> Storage;
  std::array<WAVEHDR, BufferCount> Headers{};
  WAVEHDR* Held = nullptr;  // returned by Next, queued again at the next call

  std::mutex Mutex;
  std::condition_variable Filled;
  std::array<WAVEHDR*, BufferCount> Done{};  // filled, in order, not yet taken
  size_t DoneHead = 0, DoneCount = 0;
  bool Failed = false;
  std::optional<MMRESULT> EndedBy;  // the device's reason when its input ended by itself
  std::string Ended;                // else why Next gave up waiting
};

}  // namespace Tavric
