#pragma once

// The capture object: owns the wave format, the headers and the buffers, opens the default
// input device and keeps it supplied with empty buffers. The device posts MM_WIM_DATA to the
// window for every filled buffer; the window takes a BufferHandBack for each, which queues the
// next empty buffer when the window is done with the filled one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/wavein/WaveIn.h"

namespace Tavric {

// The system text for a wave-input result code, at most 254 characters.
[[nodiscard]] std::string WaveInErrorText(MMRESULT code);

class TWaveIn {
 public:
  static constexpr int32_t MaxBuffers = 8;

  // Counts a filled buffer as returned and queues the next one when it goes out of scope, so
  // that the ring never runs dry however the work on the buffer ends.
  class [[nodiscard]] BufferHandBack {
   public:
    explicit BufferHandBack(TWaveIn& waveIn) : WaveIn(waveIn) {}
    BufferHandBack(const BufferHandBack&) = delete;
    BufferHandBack& operator=(const BufferHandBack&) = delete;
    ~BufferHandBack() { WaveIn.ReturnBuffer(); }

   private:
    TWaveIn& WaveIn;
  };

  // Allocates the format block, bufferCount headers and bufferCount buffers of bufferSize
  // bytes; Ready tells whether all of it (and a device) was there. A bufferCount outside
  // 1 .. MaxBuffers is limited to that range.
  TWaveIn(MessageTarget* windowHandle, int32_t bufferSize, int32_t bufferCount, WaveInApi& api);
  // Releases the device too when it is still open, so that no buffer is written after it is
  // freed; messages already posted still carry pointers to the freed headers.
  ~TWaveIn();
  TWaveIn(const TWaveIn&) = delete;
  TWaveIn& operator=(const TWaveIn&) = delete;

  // true when the device is open and every header prepared.
  bool OpenDevice();
  // true when the device runs and BufferCount - 1 buffers are queued.
  bool StartRecording();
  // Queues the header at NextHeader; true when a buffer was queued.
  bool AddNextBuffer();
  void StopRecording();
  void CloseDevice();
  void ReportError(const std::string& text);

  // Taken when a filled buffer arrives; hands a buffer back when dropped.
  [[nodiscard]] BufferHandBack HandBackOnExit() { return BufferHandBack(*this); }

  [[nodiscard]] int32_t BuffersAdded() const { return BuffersAdded_; }
  [[nodiscard]] int32_t BuffersReturned() const { return BuffersReturned_; }

  bool Opened = false;
  int32_t BufferSize = 0;
  int32_t NextHeader = 0;
  MessageTarget* WindowHandle = nullptr;
  std::array<std::unique_ptr<WAVEHDR>, MaxBuffers> Headers;
  bool Recording = false;
  bool Ready = false;
  int32_t HeaderLength = 0;
  int32_t BufferCount = 0;
  std::unique_ptr<WAVEFORMATEX> WaveFormat;
  std::string LastError;
  // The buffers start on cache lines, which the counting reads whole.
  struct CacheLineDelete {
    void operator()(std::byte* block) const;
  };
  std::array<std::unique_ptr<std::byte[], CacheLineDelete>, MaxBuffers> Buffers;
  HWAVEIN DeviceHandle = 0;
  uint32_t DeviceId = WAVE_MAPPER;  // the input device that OpenDevice opens
  std::function<void(const std::string&)> OnError;

 private:
  [[nodiscard]] bool BlocksPresent() const;
  void ReleaseDevice();
  void ReturnBuffer();

  WaveInApi& Api;
  int32_t BuffersAdded_ = 0;
  int32_t BuffersReturned_ = 0;
};

}  // namespace Tavric
