/*
 * Drives the wave-input API for one capture object. The constructor allocates the format block,
 * the headers and the cache-line-aligned buffers. OpenDevice opens the device and prepares every
 * header, and StartRecording starts it and queues BufferCount - 1 buffers. Each ReturnBuffer then
 * queues the next header round the ring. StopRecording resets the device and closes it through
 * CloseDevice, which unprepares the headers, and the destructor's ReleaseDevice does the same
 * without reporting for a device still open. Every error goes through ReportError into LastError
 * and OnError.
 */
#include "capture/UWavein.h"

#include <algorithm>
#include <new>

namespace Tavric {

namespace {

// Goes between a message's heading and the system's text for the result code.
constexpr char CR = '\r';

// The 64-byte alignment is given both to the aligned new in the constructor and to the matching
// aligned delete in CacheLineDelete, which must agree.
constexpr std::align_val_t CacheLine{64};

// Fixed texts for what waveInUnprepareHeader answers; the system is not asked for these.
std::string UnprepareErrorText(MMRESULT result) {
  switch (result) {
    case MMRESULT::MMSYSERR_INVALHANDLE:
      return "Specified device handle is invalid";
    case MMRESULT::MMSYSERR_NODRIVER:
      return "No device driver is present";
    case MMRESULT::MMSYSERR_NOMEM:
      return "Unable to allocate or lock memory";
    case MMRESULT::WAVERR_STILLPLAYING:
      return "Buffer still being propcessed";
    default:
      return "Unknown Error";
  }
}

bool Failed(MMRESULT result) {
  return result != MMRESULT::MMSYSERR_NOERROR;
}

}  // namespace

std::string WaveInErrorText(MMRESULT code) {
  char text[255];
  (void)waveInGetErrorTextA(code, text, sizeof text);
  return text;
}

TWaveIn::TWaveIn(MessageTarget* windowHandle, int32_t bufferSize, int32_t bufferCount, WaveInApi& api)
    : Api(api) {
  WindowHandle = windowHandle;
  BufferSize = bufferSize;
  // The arrays have MaxBuffers slots, and the ring needs at least one.
  BufferCount = std::clamp(bufferCount, 1, MaxBuffers);

  // With nothrow new a failed allocation shows up as null, so it is reported and Ready stays false
  // instead of an exception leaving the constructor.
  WaveFormat.reset(new (std::nothrow) WAVEFORMATEX{});
  if (WaveFormat == nullptr) {
    ReportError("Error locking WaveFormatEx memory");
    Ready = false;
    return;
  }
  // Defaults of 16-bit mono at 20000 Hz: nAvgBytesPerSec is 2 * 20000 * 1 = 40000 and nBlockAlign
  // is 2; OpenCapture overwrites them before opening.
  WaveFormat->wFormatTag = WAVE_FORMAT_PCM;
  WaveFormat->nChannels = 1;
  WaveFormat->nSamplesPerSec = 20000;
  WaveFormat->wBitsPerSample = 16;
  WaveFormat->nAvgBytesPerSec =
      (WaveFormat->wBitsPerSample / 8) * WaveFormat->nSamplesPerSec * WaveFormat->nChannels;
  WaveFormat->nBlockAlign = static_cast<uint16_t>(WaveFormat->nChannels * WaveFormat->wBitsPerSample / 8);
  WaveFormat->cbSize = 0;

  // With no input device the constructor stops before any header or buffer exists; OpenCapture
  // sees Ready false and builds a new TWaveIn on its next call.
  if (Api.waveInGetNumDevs() == 0) {
    ReportError("No wave audio recording devices found");
    Ready = false;
    return;
  }

  // A return part-way keeps what was already allocated; BlocksPresent later keeps such a
  // half-built set from ever reaching a device.
  for (int32_t i = 0; i < BufferCount; ++i) {
    Headers[i].reset(new (std::nothrow) WAVEHDR{});
    if (Headers[i] == nullptr) {
      ReportError("Could not lock header memory for recording");
      Ready = false;
      return;
    }
  }

  for (int32_t i = 0; i < BufferCount; ++i) {
    // An empty (or negative) size yields no block.
    if (BufferSize > 0)
      Buffers[i].reset(new (CacheLine, std::nothrow) std::byte[static_cast<size_t>(BufferSize)]);
    if (Buffers[i] == nullptr) {
      ReportError("Error Locking wave buffer memory");
      Ready = false;
      return;
    }
    Headers[i]->lpData = Buffers[i].get();
  }

  Ready = true;
}

void TWaveIn::CacheLineDelete::operator()(std::byte* block) const {
  ::operator delete[](block, CacheLine);
}

TWaveIn::~TWaveIn() {
  ReleaseDevice();
}

// An earlier session is stopped and closed first and the ring counters restart, so a reopened
// device starts again from header 0.
bool TWaveIn::OpenDevice() {
  if (Recording) StopRecording();
  if (Opened) CloseDevice();
  NextHeader = 0;
  BuffersAdded_ = 0;
  BuffersReturned_ = 0;

  // CALLBACK_WINDOW makes the device post its buffer messages to WindowHandle.
  const MMRESULT opened =
      Api.waveInOpen(&DeviceHandle, DeviceId, WaveFormat.get(), WindowHandle, 0, CALLBACK_WINDOW);
  if (Failed(opened)) {
    ReportError(std::string("Could not open the input device for recording: ") + CR + ' ' +
                WaveInErrorText(opened));
    return false;
  }
  Opened = true;

  // After a failed construction the device may open while headers or buffers are missing;
  // they are never handed to it.
  if (!BlocksPresent()) {
    CloseDevice();
    ReportError(std::string("Error preparing header for recording: ") + CR +
                WaveInErrorText(MMRESULT::MMSYSERR_NOMEM));
    return false;
  }

  // HeaderLength is BufferSize rounded down to whole frames: with two channels (nBlockAlign 4) and
  // BufferSize 44101, 44101 % 4 is 1 and HeaderLength is 44100; a block align of 0 keeps the full
  // size.
  const int32_t blockAlign = WaveFormat->nBlockAlign;
  HeaderLength = blockAlign > 0 ? BufferSize - BufferSize % blockAlign : BufferSize;
  for (int32_t i = 0; i < BufferCount; ++i) {
    WAVEHDR& header = *Headers[i];
    header.lpData = Buffers[i].get();
    header.dwBufferLength = static_cast<uint32_t>(HeaderLength);
    header.dwBytesRecorded = 0;
    header.dwUser = 0;
    header.dwFlags = 0;
    header.dwLoops = 0;
    header.lpNext = nullptr;
    header.reserved = 0;
  }

  // A failed prepare closes the device, and CloseDevice then unprepares all BufferCount headers.
  for (int32_t i = 0; i < BufferCount; ++i) {
    const MMRESULT prepared = Api.waveInPrepareHeader(DeviceHandle, Headers[i].get(), WaveHeaderSize);
    if (Failed(prepared)) {
      CloseDevice();
      ReportError(std::string("Error preparing header for recording: ") + CR + WaveInErrorText(prepared));
      return false;
    }
  }
  return true;
}

bool TWaveIn::StartRecording() {
  const MMRESULT started = Api.waveInStart(DeviceHandle);
  if (Failed(started)) {
    CloseDevice();
    ReportError("Error starting wavein, close attempted: " + WaveInErrorText(started));
    return false;
  }
  Recording = true;
  // One header is held back: with 8 buffers seven are queued and NextHeader ends at 7, the header
  // the first ReturnBuffer queues.
  for (int32_t i = 0; i < BufferCount - 1; ++i) {
    if (!AddNextBuffer()) {
      ReportError("AddNextBuffer failed from open");
      return false;
    }
  }
  return true;
}

bool TWaveIn::AddNextBuffer() {
  // Once recording has stopped, returned buffers are still counted but no longer queued.
  if (!Recording) return false;
  if (Failed(Api.waveInAddBuffer(DeviceHandle, Headers[NextHeader].get(), WaveHeaderSize))) {
    StopRecording();
    ReportError("Error adding buffer, recording stopped");
    return false;
  }
  // The ring wraps: with 8 buffers, header 7 is followed by header 0.
  NextHeader = (NextHeader + 1) % BufferCount;
  ++BuffersAdded_;
  return true;
}

void TWaveIn::ReturnBuffer() {
  ++BuffersReturned_;
  (void)AddNextBuffer();  // a failure is reported and stops the recording
}

void TWaveIn::StopRecording() {
  if (!Opened) return;
  // Recording is cleared before the reset, so the buffers the reset hands back find it false in
  // AddNextBuffer and are not queued again.
  Recording = false;
  if (Failed(Api.waveInReset(DeviceHandle))) ReportError("Error in waveInReset");
  CloseDevice();
}

// Headers missing after a failed construction are skipped. Opened is cleared even when the close
// fails; ReleaseDevice in the destructor then probes the handle again.
void TWaveIn::CloseDevice() {
  if (!Opened) return;
  for (int32_t i = 0; i < BufferCount; ++i) {
    if (Headers[i] == nullptr) continue;
    const MMRESULT unprepared = Api.waveInUnprepareHeader(DeviceHandle, Headers[i].get(), WaveHeaderSize);
    if (Failed(unprepared)) ReportError("Error in waveInUnprepareHeader " + UnprepareErrorText(unprepared));
  }
  if (Failed(Api.waveInClose(DeviceHandle))) ReportError("Error closing input device");
  Opened = false;
}

// LastError holds only the latest message; OnError may be left empty.
void TWaveIn::ReportError(const std::string& text) {
  LastError = text;
  if (OnError) OnError(text);
}

// True only when the format block and each of the BufferCount headers and buffers exist.
bool TWaveIn::BlocksPresent() const {
  if (WaveFormat == nullptr) return false;
  for (int32_t i = 0; i < BufferCount; ++i) {
    if (Headers[i] == nullptr || Buffers[i] == nullptr) return false;
  }
  return true;
}

// Silent: the owner may be gone by now. A device that is still open (also one whose close
// failed) is stopped, so its audio thread cannot write into the buffers freed next.
void TWaveIn::ReleaseDevice() {
  // A zero handle means no open ever gave one, so there is nothing to release.
  if (DeviceHandle == 0) return;
  if (Api.waveInReset(DeviceHandle) == MMRESULT::MMSYSERR_INVALHANDLE) return;  // closed already
  for (int32_t i = 0; i < BufferCount; ++i) {
    if (Headers[i] != nullptr)
      (void)Api.waveInUnprepareHeader(DeviceHandle, Headers[i].get(), WaveHeaderSize);
  }
  (void)Api.waveInClose(DeviceHandle);
}

}  // namespace Tavric
