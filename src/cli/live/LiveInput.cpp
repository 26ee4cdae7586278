/*
 * Start opens the device with this object as its message target, then prepares and queues four
 * one-second buffers and starts recording. The audio thread's PostDeviceMessage puts each filled
 * buffer into the Done ring under Mutex and wakes Filled. Next gives back the buffer it handed out
 * last time, waits for the oldest filled one and hands it out. Stop resets, unprepares and closes
 * the device, and the destructor calls it. EndReason turns a stored device error into text only
 * when it is asked for.
 */
#include "cli/live/LiveInput.h"

#include <chrono>
#include <utility>

namespace Tavric {

namespace {

// How often a wait for input looks at the stop flag.
constexpr auto StopPoll = std::chrono::milliseconds(100);

std::string Why(MMRESULT result) {
  char text[128];
  (void)waveInGetErrorTextA(result, text, sizeof text);
  return text;
}

}  // namespace

LiveInput::~LiveInput() {
  Stop();
}

std::string LiveInput::Start(const InputDevice& input, uint16_t channels, uint16_t channel, uint32_t rate) {
  Inputs.Choose(input, channel);
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  // Samples are 16 bits, so a frame takes 2 bytes per channel: 2 channels at 48000 Hz give a block
  // of 4 and 192000 bytes a second.
  format.nBlockAlign = static_cast<uint16_t>(2 * channels);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  format.wBitsPerSample = 16;
  MMRESULT result = Api.waveInOpen(&Handle, input.DeviceId, &format, this, 0, CALLBACK_WINDOW);
  if (result != MMRESULT::MMSYSERR_NOERROR) {
    // A zero handle makes Stop, and so the destructor, return at once.
    Handle = 0;
    return "cannot open " + input.Name + ": " + Why(result);
  }
  for (size_t i = 0; i < BufferCount && result == MMRESULT::MMSYSERR_NOERROR; ++i) {
    // One second is rate frames of `channels` samples each: 48000 x 2 = 96000 samples, or 192000
    // bytes.
    Storage[i].assign(static_cast<size_t>(rate) * channels, 0);
    Headers[i] = WAVEHDR{};
    Headers[i].lpData = reinterpret_cast<std::byte*>(Storage[i].data());
    Headers[i].dwBufferLength = static_cast<uint32_t>(Storage[i].size() * sizeof(int16_t));
    result = Api.waveInPrepareHeader(Handle, &Headers[i], WaveHeaderSize);
    if (result == MMRESULT::MMSYSERR_NOERROR)
      result = Api.waveInAddBuffer(Handle, &Headers[i], WaveHeaderSize);
  }
  if (result == MMRESULT::MMSYSERR_NOERROR) result = Api.waveInStart(Handle);
  if (result != MMRESULT::MMSYSERR_NOERROR) {
    Stop();
    return "cannot record from " + input.Name + ": " + Why(result);
  }
  return {};
}

std::optional<LiveInput::Buffer> LiveInput::Next(const std::atomic<bool>& stop) {
  // The buffer from the last call goes back to the device only now, so the caller's span stays
  // valid until it calls again.
  if (Held != nullptr) {
    WAVEHDR* header = std::exchange(Held, nullptr);
    if (Api.waveInAddBuffer(Handle, header, WaveHeaderSize) != MMRESULT::MMSYSERR_NOERROR)
      return std::nullopt;
  }
  std::unique_lock lock(Mutex);
  // The silence deadline starts at each call, so it counts from when the counter asked.
  const auto due = std::chrono::steady_clock::now() + SilenceLimit;
  while (DoneCount == 0) {
    if (stop || Failed || Handle == 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= due) {
      Failed = true;
      Ended = "no sound for " + std::to_string(SilenceLimit.count()) + " s";
      return std::nullopt;
    }
    // A signal sets `stop` without notifying, so the wait wakes every 100 ms to look at the flag.
    Filled.wait_for(lock, StopPoll);
  }
  // A buffer that is ready when `stop` is set is not handed out.
  if (stop) return std::nullopt;
  Held = Done[DoneHead];
  DoneHead = (DoneHead + 1) % BufferCount;
  --DoneCount;
  lock.unlock();
  const auto* samples = reinterpret_cast<const int16_t*>(Held->lpData);
  // A partly filled buffer sets Failed and is never queued, so each buffer handed out holds the
  // full second.
  return Buffer{{samples, Held->dwBytesRecorded / sizeof(int16_t)}, Held->dwFramesLost};
}

void LiveInput::Stop() {
  if (Handle == 0) return;
  (void)Api.waveInReset(Handle);
  for (WAVEHDR& header : Headers) (void)Api.waveInUnprepareHeader(Handle, &header, WaveHeaderSize);
  (void)Api.waveInClose(Handle);
  Handle = 0;
  // After the reset the device holds no buffer, so there is nothing left to queue again.
  Held = nullptr;
  std::lock_guard lock(Mutex);
  DoneCount = 0;
}

std::string LiveInput::EndReason() {
  std::lock_guard lock(Mutex);
  return EndedBy ? Why(*EndedBy) : Ended;
}

void LiveInput::PostDeviceMessage(uint32_t message, uintptr_t /*wParam*/, intptr_t lParam) {
  if (message == MM_WIM_ERROR) {
    // Not allocated here, on the audio thread: the reason's text is made when it is asked for.
    std::lock_guard lock(Mutex);
    Failed = true;
    EndedBy = static_cast<MMRESULT>(lParam);
  }
  // Any message other than data, the error included, wakes Next so that it sees Failed.
  if (message != MM_WIM_DATA) {
    Filled.notify_one();
    return;
  }
  auto* header = reinterpret_cast<WAVEHDR*>(lParam);
  {
    std::lock_guard lock(Mutex);
    // A buffer handed back partly filled means input stopped.
    if (header->dwBytesRecorded < header->dwBufferLength) {
      Failed = true;
    } else if (DoneCount < BufferCount) {
      // The new buffer goes at the tail: with DoneHead 3 and DoneCount 2 it takes slot 1.
      Done[(DoneHead + DoneCount++) % BufferCount] = header;
    }
  }
  Filled.notify_one();
}

}  // namespace Tavric
