#pragma once

// A wave-input system without hardware: its devices fill the queued buffers from a signal
// generator (a second one for the second channel of a stereo device), paced in real time, as fast as buffers
// are queued, or one buffer per call of FillNextBuffer. Any operation, and the input itself, can be told to
// fail once with a chosen result code.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/wavein/BufferedWaveIn.h"

namespace Tavric {

enum class SignalShape {
  Silence,
  Sine,
  Square,
  SampleArray,  // Samples, played in a loop
};

[[nodiscard]] std::string_view ToString(SignalShape shape);

struct SimulatedSignal {
  SignalShape Shape = SignalShape::Silence;
  double FrequencyHz = 0.0;
  double Amplitude = 0.0;  // peak, in sample units
  std::vector<int16_t> Samples;

  static SimulatedSignal Silence() { return {}; }
  static SimulatedSignal Sine(double frequencyHz, double amplitude) {
    return {SignalShape::Sine, frequencyHz, amplitude, {}};
  }
  static SimulatedSignal Square(double frequencyHz, double amplitude) {
    return {SignalShape::Square, frequencyHz, amplitude, {}};
  }
  static SimulatedSignal SampleArray(std::vector<int16_t> samples) {
    return {SignalShape::SampleArray, 0.0, 0.0, std::move(samples)};
  }
};

enum class SimulatedPacing {
  Manual,          // nothing arrives until FillNextBuffer or FillFrames is called
  RealTime,        // an audio thread delivers 10 ms of samples every 10 ms
  AsFastAsQueued,  // an audio thread fills every queued buffer at once
};

[[nodiscard]] std::string_view ToString(SimulatedPacing pacing);

enum class WaveInOp {
  Open,
  PrepareHeader,
  UnprepareHeader,
  AddBuffer,
  Start,
  Reset,
  Close,
  // Not an operation: one delivery of samples (a FillNextBuffer or FillFrames call, or one step
  // of the paced audio thread). A failed delivery ends the device's input for good: a result
  // other than MMSYSERR_NOERROR is posted as MM_WIM_ERROR, MMSYSERR_NOERROR stops it silently.
  // Deliveries are not logged.
  Input,
};

[[nodiscard]] std::string_view ToString(WaveInOp op);

struct WaveInCall {
  WaveInOp Op;
  const WAVEHDR* Header;  // null for operations without a header
  MMRESULT Result;
};

class SimulatedWaveIn final : public BufferedWaveIn {
 public:
  explicit SimulatedWaveIn(uint32_t deviceCount = 1) : DeviceCount(deviceCount) {}
  ~SimulatedWaveIn() override;

  uint32_t waveInGetNumDevs() override { return DeviceCount; }
  MMRESULT waveInOpen(HWAVEIN* handle, uint32_t deviceId, const WAVEFORMATEX* format, MessageTarget* callback,
                      uintptr_t instance, uint32_t flags) override;
  MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) override;
  MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) override;
  MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, uint32_t size) override;
  MMRESULT waveInStart(HWAVEIN handle) override;
  MMRESULT waveInReset(HWAVEIN handle) override;
  MMRESULT waveInClose(HWAVEIN handle) override;

  // Take effect at the next waveInOpen.
  void SetSignal(SimulatedSignal signal) { Signal = std::move(signal); }
  void SetSecondChannel(SimulatedSignal signal) { SecondSignal = std::move(signal); }
  void SetPacing(SimulatedPacing pacing) { Pacing = pacing; }

  // The nth call of `op` from now on (1: the next one) does nothing and answers `result`.
  // Any thread.
  void FailCall(WaveInOp op, int nth, MMRESULT result);

  // Manual pacing, on the latest opened device: completes the buffer at the head of the queue
  // (false when none is queued or input is stopped), or delivers `frames` samples (returns
  // how many found a buffer).
  bool FillNextBuffer();
  size_t FillFrames(size_t frames);
  // For a test that plays the audio thread while another thread uses the API: true once a
  // device has started since construction, false when `timeout` passed first. Any thread.
  bool AwaitStart(std::chrono::milliseconds timeout);

  // Every call since construction or ClearCalls, when logging was turned on.
  void LogCalls(bool on) { Logging = on; }
  [[nodiscard]] const std::vector<WaveInCall>& Calls() const { return CallLog; }
  void ClearCalls() { CallLog.clear(); }

 protected:
  [[nodiscard]] uint16_t MaxChannels() const override { return 2; }
  std::unique_ptr<SampleStream> OpenStream(uint32_t deviceId, const WAVEFORMATEX& format, WaveInQueue& queue,
                                           MMRESULT& result) override;

 private:
  struct Fault {
    WaveInOp Op;
    int Remaining;
    MMRESULT Result;
  };

  // Counts the call against the pending faults; true with `result` set when this one fails.
  // Any thread: also the audio thread's deliveries pass here.
  bool Injected(WaveInOp op, MMRESULT& result);
  MMRESULT Logged(WaveInOp op, const WAVEHDR* header, MMRESULT result);
  // Every operation: an injected fault answers in place of the device, and the call is logged.
  template <typename DeviceCall>
  MMRESULT Intercept(WaveInOp op, const WAVEHDR* header, DeviceCall&& deviceCall) {
    MMRESULT result;
    if (!Injected(op, result)) result = deviceCall();
    return Logged(op, header, result);
  }

  uint32_t DeviceCount;
  SimulatedSignal Signal;
  SimulatedSignal SecondSignal;
  SimulatedPacing Pacing = SimulatedPacing::Manual;
  std::mutex FaultsMutex;
  std::vector<Fault> Faults;
  std::mutex StartMutex;
  std::condition_variable StartChanged;
  bool Started = false;
  bool Logging = false;
  std::vector<WaveInCall> CallLog;
  HWAVEIN LatestHandle = 0;
};

}  // namespace Tavric
