/*
 * Simulates wave-input devices with no hardware. Each opened device gets a GeneratorStream, which
 * fills interleaved 16-bit chunks from one Generator per channel and hands them to the device's
 * WaveInQueue. Pacing decides who calls Produce: a stop-aware thread every 10 ms, a thread that
 * fills whatever the queue wants, or a test through FillNextBuffer and FillFrames on the latest
 * opened handle. Every API call passes through Intercept, where faults registered by FailCall are
 * counted down under a mutex and may answer in place of BufferedWaveIn; the stream consults the
 * same fault list once per delivery.
 */
#include "platform/wavein/SimulatedWaveIn.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <numbers>
#include <stop_token>
#include <thread>

namespace Tavric {

namespace {

// Size of Chunk in samples, not frames: a stereo chunk carries 2048 frames, so a larger delivery
// is split.
constexpr size_t ChunkFrames = 4096;

// Produces the signal sample by sample; the phase runs on across buffers.
class Generator {
 public:
  Generator(SimulatedSignal signal, uint32_t rate) : Signal(std::move(signal)), Rate(rate) {}

  // Every `stride`th sample of `out`, from the first.
  void Fill(std::span<int16_t> out, size_t stride) {
    // Called once per channel on a subspan starting at that channel, so with stride 2 channel 0
    // writes the even samples and channel 1 the odd ones; Index advances once per sample written.
    for (size_t i = 0; i < out.size(); i += stride) out[i] = Next();
  }

 private:
  int16_t Next() {
    // Index counts this generator's samples since the stream opened, so a waveform continues
    // across buffers and chunks without a phase jump.
    const uint64_t n = Index++;
    double value = 0.0;
    switch (Signal.Shape) {
      case SignalShape::Silence:
        break;
      case SignalShape::Sine:
        value = Signal.Amplitude * std::sin(2.0 * std::numbers::pi * Phase(n));
        break;
      case SignalShape::Square:
        value = Phase(n) < 0.5 ? Signal.Amplitude : -Signal.Amplitude;
        break;
      case SignalShape::SampleArray:
        // A sample array repeats from its start; an empty one yields silence instead of a modulo
        // by zero.
        return Signal.Samples.empty() ? int16_t{0} : Signal.Samples[n % Signal.Samples.size()];
    }
    // Rounded to nearest and clamped, so an Amplitude above 32767 saturates instead of wrapping.
    return static_cast<int16_t>(std::clamp(std::nearbyint(value), -32768.0, 32767.0));
  }

  // Position within the current period, 0 <= phase < 1.
  double Phase(uint64_t n) const {
    // Example: 1000 Hz at a rate of 8000, n = 3 gives 0.375 cycles, so a square wave is at
    // +Amplitude and a sine at sin(0.75π).
    const double cycles = Signal.FrequencyHz * static_cast<double>(n) / Rate;
    return cycles - std::floor(cycles);
  }

  SimulatedSignal Signal;
  uint32_t Rate;
  uint64_t Index = 0;
};

// Asks whether this delivery fails, and with which result.
using InputFault = std::function<bool(MMRESULT& result)>;

class GeneratorStream final : public SampleStream {
 public:
  GeneratorStream(std::array<SimulatedSignal, 2> signals, uint16_t channels, uint32_t rate,
                  SimulatedPacing pacing, WaveInQueue& queue, InputFault fault)
      : Sources{Generator(std::move(signals[0]), rate), Generator(std::move(signals[1]), rate)},
        Channels(channels),
        Rate(rate),
        Pacing(pacing),
        Queue(queue),
        Fault(std::move(fault)) {}
  ~GeneratorStream() override { Stop(); }

  MMRESULT Start() override {
    // Manual pacing starts no thread; its samples come only from FillNextBuffer or FillFrames, and
    // Stop then finds nothing joinable.
    if (Pacing != SimulatedPacing::Manual) Thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return MMRESULT::MMSYSERR_NOERROR;
  }

  void Stop() override {
    if (!Thread.joinable()) return;
    // The stop request wakes the thread out of its stop-aware wait, so join does not sit out the
    // current sleep.
    Thread.request_stop();
    Thread.join();
  }

  [[nodiscard]] SimulatedPacing PacingMode() const { return Pacing; }

  // Delivers `frames` samples, as input that runs on: what finds no buffer is lost. Returns
  // how many found one; none once the input has failed.
  size_t Produce(size_t frames) {
    // Once failed, input stays ended for the life of the stream: each later call answers 0 without
    // consulting the fault list.
    if (Failed) return 0;
    MMRESULT result;
    if (Fault(result)) {
      Failed = true;
      // A fault answering MMSYSERR_NOERROR ends input without telling the queue, the silent stop
      // described for WaveInOp::Input.
      if (result != MMRESULT::MMSYSERR_NOERROR) Queue.EndInput(result);
      return 0;
    }
    size_t taken = 0;
    while (frames > 0) {
      // Example: stereo with 5000 frames goes out as chunks of 2048, 2048 and 904, and taken sums
      // what Queue.Deliver reports for each.
      const size_t count = std::min(frames, Chunk.size() / Channels);
      const std::span<int16_t> samples(Chunk.data(), count * Channels);
      for (size_t c = 0; c < Channels; ++c) Sources[c].Fill(samples.subspan(c), Channels);
      taken += Queue.Deliver(samples);
      frames -= count;
    }
    return taken;
  }

 private:
  void Run(std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    constexpr int PeriodsPerSecond = 100;
    const auto start = Clock::now();
    uint64_t periods = 0;
    std::mutex waitMutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
      if (Pacing == SimulatedPacing::RealTime) {
        ++periods;
        std::unique_lock lock(waitMutex);
        // Sleeps to an absolute deadline counted from start, so a late wake-up does not push later
        // periods back; the always-false predicate makes it return only at the deadline or on a
        // stop request.
        wake.wait_until(lock, stop, start + periods * std::chrono::milliseconds(1000 / PeriodsPerSecond),
                        [] { return false; });
        lock.unlock();
        // The wait also returns on stop. Otherwise this period's frames follow: at 22050 Hz period
        // 1 gets 220 and period 2 gets 441 - 220 = 221.
        if (stop.stop_requested()) break;
        // Counted from the start, so that rates that are no multiple of 100 do not drift.
        Produce(periods * Rate / PeriodsPerSecond - (periods - 1) * Rate / PeriodsPerSecond);
      } else {
        // AsFastAsQueued: produces whatever the queue wants in one go.
        const size_t wanted = Queue.FramesWanted();
        // With nothing wanted, or after a failure, it polls every millisecond instead of spinning;
        // the stop token still cuts the wait short.
        if (wanted == 0 || Failed) {
          std::unique_lock lock(waitMutex);
          wake.wait_for(lock, stop, std::chrono::milliseconds(1), [] { return false; });
          continue;
        }
        Produce(wanted);
      }
    }
  }

  std::array<Generator, 2> Sources;  // by channel
  size_t Channels;
  uint32_t Rate;
  SimulatedPacing Pacing;
  WaveInQueue& Queue;
  InputFault Fault;
  bool Failed = false;  // by the thread that produces
  std::array<int16_t, ChunkFrames> Chunk{};
  std::jthread Thread;  // last: joined before the rest goes
};

}  // namespace

// A value outside the enumerators falls through the switch to "unknown".
std::string_view ToString(SignalShape shape) {
  switch (shape) {
    case SignalShape::Silence:
      return "Silence";
    case SignalShape::Sine:
      return "Sine";
    case SignalShape::Square:
      return "Square";
    case SignalShape::SampleArray:
      return "SampleArray";
  }
  return "unknown";
}

std::string_view ToString(SimulatedPacing pacing) {
  switch (pacing) {
    case SimulatedPacing::Manual:
      return "Manual";
    case SimulatedPacing::RealTime:
      return "RealTime";
    case SimulatedPacing::AsFastAsQueued:
      return "AsFastAsQueued";
  }
  return "unknown";
}

std::string_view ToString(WaveInOp op) {
  switch (op) {
    case WaveInOp::Open:
      return "waveInOpen";
    case WaveInOp::PrepareHeader:
      return "waveInPrepareHeader";
    case WaveInOp::UnprepareHeader:
      return "waveInUnprepareHeader";
    case WaveInOp::AddBuffer:
      return "waveInAddBuffer";
    case WaveInOp::Start:
      return "waveInStart";
    case WaveInOp::Reset:
      return "waveInReset";
    case WaveInOp::Close:
      return "waveInClose";
    case WaveInOp::Input:
      return "input";
  }
  return "unknown";
}

SimulatedWaveIn::~SimulatedWaveIn() {
  CloseAllDevices();
}

void SimulatedWaveIn::FailCall(WaveInOp op, int nth, MMRESULT result) {
  std::lock_guard lock(FaultsMutex);
  // An nth below 1 registers nothing.
  if (nth >= 1) Faults.push_back({op, nth, result});
}

bool SimulatedWaveIn::Injected(WaveInOp op, MMRESULT& result) {
  std::lock_guard lock(FaultsMutex);
  bool fails = false;
  for (Fault& fault : Faults) {
    if (fault.Op != op || fault.Remaining == 0) continue;
    // Every pending fault for op is counted, even after one has fired; when two reach zero on the
    // same call, both are spent and the first one's result is answered. Example:
    // FailCall(AddBuffer, 2, X) lets the next waveInAddBuffer through and fails the one after it
    // with X.
    if (--fault.Remaining == 0 && !fails) {
      fails = true;
      result = fault.Result;
    }
  }
  // Spent faults are dropped, so each fires once.
  std::erase_if(Faults, [](const Fault& fault) { return fault.Remaining == 0; });
  return fails;
}

MMRESULT SimulatedWaveIn::Logged(WaveInOp op, const WAVEHDR* header, MMRESULT result) {
  if (Logging) CallLog.push_back({op, header, result});
  return result;
}

MMRESULT SimulatedWaveIn::waveInOpen(HWAVEIN* handle, uint32_t deviceId, const WAVEFORMATEX* format,
                                     MessageTarget* callback, uintptr_t instance, uint32_t flags) {
  return Intercept(WaveInOp::Open, nullptr, [&] {
    const MMRESULT result = BufferedWaveIn::waveInOpen(handle, deviceId, format, callback, instance, flags);
    // Recorded for FillNextBuffer and FillFrames; an injected Open fault skips the device call and
    // keeps the previous handle.
    if (result == MMRESULT::MMSYSERR_NOERROR) LatestHandle = *handle;
    return result;
  });
}

MMRESULT SimulatedWaveIn::waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) {
  return Intercept(WaveInOp::PrepareHeader, header,
                   [&] { return BufferedWaveIn::waveInPrepareHeader(handle, header, size); });
}

MMRESULT SimulatedWaveIn::waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) {
  return Intercept(WaveInOp::UnprepareHeader, header,
                   [&] { return BufferedWaveIn::waveInUnprepareHeader(handle, header, size); });
}

MMRESULT SimulatedWaveIn::waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, uint32_t size) {
  return Intercept(WaveInOp::AddBuffer, header,
                   [&] { return BufferedWaveIn::waveInAddBuffer(handle, header, size); });
}

MMRESULT SimulatedWaveIn::waveInStart(HWAVEIN handle) {
  const MMRESULT result =
      Intercept(WaveInOp::Start, nullptr, [&] { return BufferedWaveIn::waveInStart(handle); });
  // Started is never cleared, so AwaitStart answers true for any successful start since
  // construction.
  if (result == MMRESULT::MMSYSERR_NOERROR) {
    std::lock_guard lock(StartMutex);
    Started = true;
    StartChanged.notify_all();
  }
  return result;
}

bool SimulatedWaveIn::AwaitStart(std::chrono::milliseconds timeout) {
  std::unique_lock lock(StartMutex);
  // The predicate is checked before waiting, so a start that came earlier returns true at once.
  return StartChanged.wait_for(lock, timeout, [this] { return Started; });
}

MMRESULT SimulatedWaveIn::waveInReset(HWAVEIN handle) {
  return Intercept(WaveInOp::Reset, nullptr, [&] { return BufferedWaveIn::waveInReset(handle); });
}

MMRESULT SimulatedWaveIn::waveInClose(HWAVEIN handle) {
  return Intercept(WaveInOp::Close, nullptr, [&] { return BufferedWaveIn::waveInClose(handle); });
}

std::unique_ptr<SampleStream> SimulatedWaveIn::OpenStream(uint32_t /*deviceId*/, const WAVEFORMATEX& format,
                                                          WaveInQueue& queue, MMRESULT& /*result*/) {
  // Both signals are copied here, which is why the setters act only from the next waveInOpen. Each
  // delivery counts against WaveInOp::Input faults through Injected, possibly on the audio thread.
  // deviceId and result go unused.
  return std::make_unique<GeneratorStream>(
      std::array{Signal, SecondSignal}, format.nChannels, format.nSamplesPerSec, Pacing, queue,
      [this](MMRESULT& result) { return Injected(WaveInOp::Input, result); });
}

bool SimulatedWaveIn::FillNextBuffer() {
  Device* device = Find(LatestHandle);
  if (device == nullptr) return false;
  // The cast relies on OpenStream above, which gives every device of this class a GeneratorStream.
  auto& stream = static_cast<GeneratorStream&>(*device->Stream);
  // While a pacing thread runs, a call here would race it, so only Manual pacing fills.
  if (stream.PacingMode() != SimulatedPacing::Manual) return false;
  const size_t wanted = device->Queue.FramesWanted();
  // True only when every wanted frame found a buffer; a failed input makes Produce answer 0 and so
  // false.
  return wanted > 0 && stream.Produce(wanted) == wanted;
}

size_t SimulatedWaveIn::FillFrames(size_t frames) {
  Device* device = Find(LatestHandle);
  if (device == nullptr) return 0;
  auto& stream = static_cast<GeneratorStream&>(*device->Stream);
  return stream.PacingMode() == SimulatedPacing::Manual ? stream.Produce(frames) : 0;
}

}  // namespace Tavric
