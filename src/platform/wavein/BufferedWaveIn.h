#pragma once

// What both wave-input backends share: the handle table, the header bookkeeping and the queue
// that arriving samples are copied into. A backend supplies only the sample stream.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "platform/wavein/WaveIn.h"

namespace Tavric {

// One open device's buffer queue. Deliver runs on the audio thread, everything else on the
// thread that calls the WaveInApi; all of it under one short-held mutex, which is released
// before MM_WIM_DATA is posted.
class WaveInQueue {
 public:
  // Frames of `channels` interleaved 16-bit samples.
  WaveInQueue(HWAVEIN handle, MessageTarget& target, uint16_t channels);
  WaveInQueue(const WaveInQueue&) = delete;
  WaveInQueue& operator=(const WaveInQueue&) = delete;

  // Audio thread. Copies the frames (interleaved samples) into the queued buffers in queue
  // order, posting MM_WIM_DATA for each one that becomes full. Frames that arrive while input is
  // stopped are dropped; those that find no buffer while it runs are lost, and the next buffer
  // counts them in dwFramesLost, together with `framesLostBefore` (lost by the source before
  // these). Returns the number of frames taken. Allocates nothing.
  size_t Deliver(std::span<const int16_t> samples, uint32_t framesLostBefore = 0);
  // Audio thread. The input ended by itself: later frames are dropped, and MM_WIM_ERROR with
  // `reason` is posted, once for the queue's life.
  void EndInput(MMRESULT reason);
  // Frames still missing in the buffer at the head of the queue; 0 when none is queued or
  // input is stopped.
  [[nodiscard]] size_t FramesWanted() const;

  [[nodiscard]] MMRESULT Prepare(WAVEHDR& header);
  [[nodiscard]] MMRESULT Unprepare(WAVEHDR& header);
  [[nodiscard]] MMRESULT Add(WAVEHDR& header);
  void SetRunning(bool running);
  // Stops input and hands back every queued buffer as it stands, each with its message.
  void ReturnAll();
  [[nodiscard]] bool Empty() const;

 private:
  // Buffers completed under the lock, a few at a time, posted once it is released.
  struct Completed {
    std::array<WAVEHDR*, 8> Headers{};
    size_t Count = 0;
    [[nodiscard]] bool Full() const { return Count == Headers.size(); }
    void Add(WAVEHDR* header) { Headers[Count++] = header; }
  };

  [[nodiscard]] size_t FreeFrames(const WAVEHDR& header) const;
  [[nodiscard]] WAVEHDR* CompleteHead();  // caller holds Mutex
  void Post(const Completed& completed);

  const HWAVEIN Handle;
  MessageTarget& Target;
  const uint16_t Channels;
  const uint32_t FrameBytes;
  mutable std::mutex Mutex;
  WAVEHDR* Head = nullptr;  // linked through lpNext
  WAVEHDR* Tail = nullptr;
  bool Running = false;
  bool Ended = false;  // EndInput was called
  uint32_t Lost = 0;   // frames lost since the last one taken
};

// Where an open device's samples come from. Start begins calling the queue's Deliver; Stop
// returns only after the last Deliver has returned. The destructor stops.
class SampleStream {
 public:
  virtual ~SampleStream() = default;
  [[nodiscard]] virtual MMRESULT Start() = 0;
  virtual void Stop() = 0;
};

class BufferedWaveIn : public WaveInApi {
 public:
  ~BufferedWaveIn() override;

  MMRESULT waveInOpen(HWAVEIN* handle, uint32_t deviceId, const WAVEFORMATEX* format, MessageTarget* callback,
                      uintptr_t instance, uint32_t flags) override;
  MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) override;
  MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) override;
  MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, uint32_t size) override;
  MMRESULT waveInStart(HWAVEIN handle) override;
  MMRESULT waveInReset(HWAVEIN handle) override;
  MMRESULT waveInClose(HWAVEIN handle) override;

  [[nodiscard]] size_t OpenDeviceCount() const { return Devices.size(); }

 protected:
  struct Device {
    Device(HWAVEIN handle, MessageTarget& target, uint16_t channels)
        : Target(target), Queue(handle, target, channels) {}
    MessageTarget& Target;
    WaveInQueue Queue;
    bool Started = false;
    std::unique_ptr<SampleStream> Stream;  // declared last: stops before the queue goes
  };

  // The most channels a format may have; a device may still refuse them.
  [[nodiscard]] virtual uint16_t MaxChannels() const { return 1; }

  // Opens the sample stream of device `deviceId` (WAVE_MAPPER or an index below
  // waveInGetNumDevs()) for 16-bit samples of format.nChannels channels at
  // format.nSamplesPerSec, delivering into `queue`. On failure returns null and sets `result`.
  [[nodiscard]] virtual std::unique_ptr<SampleStream> OpenStream(uint32_t deviceId,
                                                                 const WAVEFORMATEX& format,
                                                                 WaveInQueue& queue, MMRESULT& result) = 0;

  [[nodiscard]] Device* Find(HWAVEIN handle);
  // Stops and forgets every open device. A backend's destructor calls it before it tears down
  // what its streams use.
  void CloseAllDevices();

 private:
  std::map<HWAVEIN, std::unique_ptr<Device>> Devices;
  HWAVEIN LastHandle = 0;
};

}  // namespace Tavric
