#pragma once

// The wave-input API the capture is written against: a device is opened with a format and a
// message target, fed with prepared buffer headers, and hands each filled buffer back by
// posting MM_WIM_DATA. WaveInApi has two implementations: PortAudioWaveIn (the sound card) and
// SimulatedWaveIn (signal generator with fault injection).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tavric {

// Result of every operation; 0 is success.
enum class MMRESULT : uint32_t {
  MMSYSERR_NOERROR = 0,
  MMSYSERR_ERROR = 1,
  MMSYSERR_BADDEVICEID = 2,
  MMSYSERR_ALLOCATED = 4,
  MMSYSERR_INVALHANDLE = 5,
  MMSYSERR_NODRIVER = 6,
  MMSYSERR_NOMEM = 7,
  MMSYSERR_BADERRNUM = 9,
  MMSYSERR_INVALFLAG = 10,
  MMSYSERR_INVALPARAM = 11,
  WAVERR_BADFORMAT = 32,
  WAVERR_STILLPLAYING = 33,
  WAVERR_UNPREPARED = 34,
};

// The code's name, e.g. "WAVERR_STILLPLAYING"; "unknown" for a code without one.
[[nodiscard]] std::string_view ToString(MMRESULT result);

// Writes the text for `result` into `text` (at most size - 1 characters and a terminating 0).
// A code without a text of its own gets a generic one and the answer MMSYSERR_BADERRNUM.
MMRESULT waveInGetErrorTextA(MMRESULT result, char* text, uint32_t size);

// Identifies an open device; 0 is none. Handles are never reused within one WaveInApi.
using HWAVEIN = uintptr_t;

inline constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;  // the default input device
inline constexpr uint32_t CALLBACK_WINDOW = 0x10000u;

inline constexpr uint32_t MM_WIM_OPEN = 0x3BE;
inline constexpr uint32_t MM_WIM_CLOSE = 0x3BF;
inline constexpr uint32_t MM_WIM_DATA = 0x3C0;
// Ours, above the system's messages: the device's input ended by itself (the sound system failed
// or went away). wParam the handle, lParam the MMRESULT that says why.
inline constexpr uint32_t MM_WIM_ERROR = 0x400;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

// dwFlags bits, written by the device.
inline constexpr uint32_t WHDR_DONE = 0x01;
inline constexpr uint32_t WHDR_PREPARED = 0x02;
inline constexpr uint32_t WHDR_INQUEUE = 0x10;

struct WAVEHDR {
  std::byte* lpData = nullptr;
  uint32_t dwBufferLength = 0;
  uint32_t dwBytesRecorded = 0;
  uintptr_t dwUser = 0;
  uint32_t dwFlags = 0;
  uint32_t dwLoops = 0;
  WAVEHDR* lpNext = nullptr;  // the device's queue link
  uintptr_t reserved = 0;
  // Written by the device: frames of input lost just before this buffer's first one (no buffer
  // was queued, or the input overran), so the buffer does not follow the last one. At least 1
  // when the amount is unknown.
  uint32_t dwFramesLost = 0;
};

// The header operations are passed this size and refuse any other.
inline constexpr uint32_t WaveHeaderSize = sizeof(WAVEHDR);

// Where a device posts its messages (the "window" of CALLBACK_WINDOW). MM_WIM_DATA and
// MM_WIM_ERROR are posted from the device's audio thread, MM_WIM_OPEN and MM_WIM_CLOSE from the
// thread that opens and closes; an implementation must be thread-safe, must not call back into
// the WaveInApi, and must outlive every device it is given to.
class MessageTarget {
 public:
  virtual void PostDeviceMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

 protected:
  ~MessageTarget() = default;
};

// The operations of one wave-input system. Calls come from one thread (the GUI thread).
// Semantics the capture relies on:
// - queued buffers are filled in queue order; a full buffer gets dwBytesRecorded, WHDR_DONE and
//   one MM_WIM_DATA (wParam the handle, lParam the header), in fill order;
// - input that finds no buffer is lost, and the next buffer says how much in dwFramesLost;
// - formats are 16-bit PCM, mono, or stereo (interleaved) where the device offers it;
// - waveInReset stops input and hands back every queued buffer, partly filled, with its message;
// - when the input ends by itself, MM_WIM_ERROR is posted once and no MM_WIM_DATA follows; the
//   buffer in progress and those behind it stay queued until waveInReset hands them back;
// - unpreparing a queued header answers WAVERR_STILLPLAYING, one never prepared answers 0;
// - a handle that is not open answers MMSYSERR_INVALHANDLE;
// - waveInReset and waveInClose return only after the audio thread has stopped writing.
class WaveInApi {
 public:
  virtual ~WaveInApi() = default;

  [[nodiscard]] virtual uint32_t waveInGetNumDevs() = 0;
  // deviceId is WAVE_MAPPER or 0 .. waveInGetNumDevs() - 1; flags must be CALLBACK_WINDOW.
  [[nodiscard]] virtual MMRESULT waveInOpen(HWAVEIN* handle, uint32_t deviceId, const WAVEFORMATEX* format,
                                            MessageTarget* callback, uintptr_t instance, uint32_t flags) = 0;
  [[nodiscard]] virtual MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) = 0;
  [[nodiscard]] virtual MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) = 0;
  [[nodiscard]] virtual MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, uint32_t size) = 0;
  [[nodiscard]] virtual MMRESULT waveInStart(HWAVEIN handle) = 0;
  [[nodiscard]] virtual MMRESULT waveInReset(HWAVEIN handle) = 0;
  // Answers WAVERR_STILLPLAYING and stays open while buffers are queued.
  [[nodiscard]] virtual MMRESULT waveInClose(HWAVEIN handle) = 0;
};

}  // namespace Tavric
