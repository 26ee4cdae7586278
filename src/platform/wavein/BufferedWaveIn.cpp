/*
 * Implements the shared side of a wave-input API. BufferedWaveIn maps handles to Devices, and each
 * Device pairs a WaveInQueue of caller buffers with a backend SampleStream from OpenStream.
 * Callers prepare, add, start, reset and close through the handle. The stream's thread calls
 * Deliver, which copies interleaved 16-bit frames into the head buffer and completes it when full.
 * The queue mutex guards the buffer list, Running, Ended and Lost. Completed headers are collected
 * in batches of up to eight and posted as MM_WIM_DATA after the lock is released, while open,
 * close and end of input are also reported to the caller's MessageTarget.
 */
#include "platform/wavein/BufferedWaveIn.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace Tavric {

// Samples are copied as raw int16_t bytes, which matches little-endian PCM only on a little-endian
// host.
static_assert(std::endian::native == std::endian::little, "samples are copied as little-endian bytes");

namespace {

constexpr uint32_t SampleBytes = sizeof(int16_t);

bool HeaderArgumentsValid(const WAVEHDR* header, uint32_t size) {
  return header != nullptr && size == WaveHeaderSize;
}

}  // namespace

WaveInQueue::WaveInQueue(HWAVEIN handle, MessageTarget& target, uint16_t channels)
    : Handle(handle), Target(target), Channels(channels), FrameBytes(channels * SampleBytes) {}

// Counts whole frames only. With 2 channels (4-byte frames), a 10-byte buffer with nothing
// recorded has 2 free frames, and its last 2 bytes never fill.
size_t WaveInQueue::FreeFrames(const WAVEHDR& header) const {
  return (header.dwBufferLength - header.dwBytesRecorded) / FrameBytes;
}

size_t WaveInQueue::Deliver(std::span<const int16_t> samples, uint32_t framesLostBefore) {
  // A trailing partial frame in `samples` is ignored.
  const size_t frames = samples.size() / Channels;
  size_t taken = 0;
  bool more = true;
  // The loop repeats only when a batch of 8 completed buffers filled while frames were still left.
  // Posting then happens between batches, without the lock held.
  while (more) {
    Completed completed;
    {
      std::lock_guard lock(Mutex);
      // The exchange zeroes framesLostBefore, so a later batch does not count it again. While
      // input is stopped it is discarded.
      if (Running) Lost += std::exchange(framesLostBefore, 0);
      while (Running && Head != nullptr && taken < frames && !completed.Full()) {
        // The loss count is stamped on a buffer only when its first frame goes in, so it describes
        // the gap before that buffer's data.
        if (Head->dwBytesRecorded == 0) Head->dwFramesLost = std::exchange(Lost, 0);
        // For example, with 300 frames delivered and 100 free in the head, 100 are copied, the
        // head completes, and the next buffer takes the rest.
        const size_t count = std::min(FreeFrames(*Head), frames - taken);
        std::memcpy(Head->lpData + Head->dwBytesRecorded, samples.data() + taken * Channels,
                    count * FrameBytes);
        Head->dwBytesRecorded += static_cast<uint32_t>(count * FrameBytes);
        taken += count;
        if (FreeFrames(*Head) == 0) completed.Add(CompleteHead());
      }
      more = completed.Full() && Running && Head != nullptr && taken < frames;
      // Frames that found no buffer while running are added to Lost for the next buffer. When
      // input is stopped, they are simply dropped.
      if (!more && Running && Head == nullptr) Lost += static_cast<uint32_t>(frames - taken);
    }
    Post(completed);
  }
  return taken;
}

void WaveInQueue::EndInput(MMRESULT reason) {
  {
    std::lock_guard lock(Mutex);
    Running = false;
    // Running is cleared on every call, but Ended is never reset, so the message is posted only
    // once.
    if (std::exchange(Ended, true)) return;
  }
  Target.PostDeviceMessage(MM_WIM_ERROR, Handle, static_cast<intptr_t>(reason));
}

size_t WaveInQueue::FramesWanted() const {
  std::lock_guard lock(Mutex);
  return Running && Head != nullptr ? FreeFrames(*Head) : 0;
}

MMRESULT WaveInQueue::Prepare(WAVEHDR& header) {
  std::lock_guard lock(Mutex);
  // Prepare and Unprepare only toggle WHDR_PREPARED. A header that is still queued is refused.
  if ((header.dwFlags & WHDR_INQUEUE) != 0) return MMRESULT::WAVERR_STILLPLAYING;
  header.dwFlags |= WHDR_PREPARED;
  return MMRESULT::MMSYSERR_NOERROR;
}

MMRESULT WaveInQueue::Unprepare(WAVEHDR& header) {
  std::lock_guard lock(Mutex);
  if ((header.dwFlags & WHDR_INQUEUE) != 0) return MMRESULT::WAVERR_STILLPLAYING;
  header.dwFlags &= ~WHDR_PREPARED;
  return MMRESULT::MMSYSERR_NOERROR;
}

MMRESULT WaveInQueue::Add(WAVEHDR& header) {
  std::lock_guard lock(Mutex);
  if ((header.dwFlags & WHDR_PREPARED) == 0) return MMRESULT::WAVERR_UNPREPARED;
  if ((header.dwFlags & WHDR_INQUEUE) != 0) return MMRESULT::WAVERR_STILLPLAYING;
  // A buffer without room for one frame could never be filled and would stall the queue.
  if (header.dwBufferLength < FrameBytes) return MMRESULT::MMSYSERR_INVALPARAM;
  // Clearing WHDR_DONE and the counters makes a header that was returned earlier reusable.
  header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  header.dwBytesRecorded = 0;
  header.dwFramesLost = 0;
  header.lpNext = nullptr;
  // New headers are appended at the tail, so buffers fill in the order they were added.
  if (Tail != nullptr) {
    Tail->lpNext = &header;
  } else {
    Head = &header;
  }
  Tail = &header;
  return MMRESULT::MMSYSERR_NOERROR;
}

void WaveInQueue::SetRunning(bool running) {
  std::lock_guard lock(Mutex);
  Running = running;
  // Lost is reset so that losses from an earlier run are not charged to the first buffer of the
  // next one.
  Lost = 0;
}

void WaveInQueue::ReturnAll() {
  bool more = true;
  while (more) {
    Completed completed;
    {
      std::lock_guard lock(Mutex);
      Running = false;
      while (Head != nullptr && !completed.Full()) completed.Add(CompleteHead());
      more = Head != nullptr;
    }
    Post(completed);
  }
}

bool WaveInQueue::Empty() const {
  std::lock_guard lock(Mutex);
  return Head == nullptr;
}

// The caller must hold Mutex and Head must be non-null.
WAVEHDR* WaveInQueue::CompleteHead() {
  WAVEHDR* header = Head;
  Head = header->lpNext;
  if (Head == nullptr) Tail = nullptr;
  header->lpNext = nullptr;
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  return header;
}

// Outside the lock, so that the target's own locks never nest inside ours. The messages still
// leave in fill order: while input runs only Deliver completes buffers, and the stream is
// stopped (its last Deliver returned) before a reset hands back the rest.
void WaveInQueue::Post(const Completed& completed) {
  for (size_t i = 0; i < completed.Count; ++i)
    Target.PostDeviceMessage(MM_WIM_DATA, Handle, reinterpret_cast<intptr_t>(completed.Headers[i]));
}

BufferedWaveIn::~BufferedWaveIn() {
  CloseAllDevices();
}

MMRESULT BufferedWaveIn::waveInOpen(HWAVEIN* handle, uint32_t deviceId, const WAVEFORMATEX* format,
                                    MessageTarget* callback, uintptr_t /*instance*/, uint32_t flags) {
  if (handle == nullptr || format == nullptr || callback == nullptr) return MMRESULT::MMSYSERR_INVALPARAM;
  // Only window-style callbacks are accepted.
  if (flags != CALLBACK_WINDOW) return MMRESULT::MMSYSERR_INVALFLAG;
  const uint32_t devices = waveInGetNumDevs();
  // WAVE_MAPPER is accepted whenever at least one device exists.
  if (devices == 0 || (deviceId != WAVE_MAPPER && deviceId >= devices)) return MMRESULT::MMSYSERR_BADDEVICEID;
  // For example, stereo needs nChannels 2, 16 bits and nBlockAlign 4, and MaxChannels must allow
  // 2.
  const bool pcm16 = format->wFormatTag == WAVE_FORMAT_PCM && format->nChannels >= 1 &&
                     format->nChannels <= MaxChannels() && format->wBitsPerSample == 16 &&
                     format->nBlockAlign == format->nChannels * SampleBytes && format->nSamplesPerSec > 0;
  if (!pcm16) return MMRESULT::WAVERR_BADFORMAT;

  // LastHandle is advanced only after the stream opens, so a failed open uses up no handle.
  const HWAVEIN newHandle = LastHandle + 1;
  auto device = std::make_unique<Device>(newHandle, *callback, format->nChannels);
  MMRESULT result = MMRESULT::MMSYSERR_NOERROR;
  device->Stream = OpenStream(deviceId, *format, device->Queue, result);
  if (device->Stream == nullptr)
    return result == MMRESULT::MMSYSERR_NOERROR ? MMRESULT::MMSYSERR_ERROR : result;

  LastHandle = newHandle;
  Devices.emplace(newHandle, std::move(device));
  *handle = newHandle;
  callback->PostDeviceMessage(MM_WIM_OPEN, newHandle, 0);
  return MMRESULT::MMSYSERR_NOERROR;
}

MMRESULT BufferedWaveIn::waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) {
  Device* device = Find(handle);
  if (device == nullptr) return MMRESULT::MMSYSERR_INVALHANDLE;
  if (!HeaderArgumentsValid(header, size) || header->lpData == nullptr) return MMRESULT::MMSYSERR_INVALPARAM;
  return device->Queue.Prepare(*header);
}

MMRESULT BufferedWaveIn::waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, uint32_t size) {
  Device* device = Find(handle);
  if (device == nullptr) return MMRESULT::MMSYSERR_INVALHANDLE;
  if (!HeaderArgumentsValid(header, size)) return MMRESULT::MMSYSERR_INVALPARAM;
  return device->Queue.Unprepare(*header);
}

MMRESULT BufferedWaveIn::waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, uint32_t size) {
  Device* device = Find(handle);
  if (device == nullptr) return MMRESULT::MMSYSERR_INVALHANDLE;
  if (!HeaderArgumentsValid(header, size)) return MMRESULT::MMSYSERR_INVALPARAM;
  return device->Queue.Add(*header);
}

MMRESULT BufferedWaveIn::waveInStart(HWAVEIN handle) {
  Device* device = Find(handle);
  if (device == nullptr) return MMRESULT::MMSYSERR_INVALHANDLE;
  // Starting an already started device succeeds and does nothing.
  if (device->Started) return MMRESULT::MMSYSERR_NOERROR;
  // Running is set before the stream starts so the first Deliver is not dropped. It is rolled back
  // if Start fails.
  device->Queue.SetRunning(true);
  const MMRESULT result = device->Stream->Start();
  if (result != MMRESULT::MMSYSERR_NOERROR) {
    device->Queue.SetRunning(false);
    return result;
  }
  device->Started = true;
  return MMRESULT::MMSYSERR_NOERROR;
}

MMRESULT BufferedWaveIn::waveInReset(HWAVEIN handle) {
  Device* device = Find(handle);
  if (device == nullptr) return MMRESULT::MMSYSERR_INVALHANDLE;
  if (device->Started) {
    // Stop waits for the last Deliver, so ReturnAll cannot race a buffer being completed. Clearing
    // Started lets a later waveInStart start the stream again.
    device->Stream->Stop();
    device->Started = false;
  }
  device->Queue.ReturnAll();
  return MMRESULT::MMSYSERR_NOERROR;
}

MMRESULT BufferedWaveIn::waveInClose(HWAVEIN handle) {
  const auto it = Devices.find(handle);
  if (it == Devices.end()) return MMRESULT::MMSYSERR_INVALHANDLE;
  // Closing while buffers are still queued is refused; the caller resets first.
  if (!it->second->Queue.Empty()) return MMRESULT::WAVERR_STILLPLAYING;
  // The reference is copied out because the Device that holds it is destroyed by the erase.
  MessageTarget& target = it->second->Target;
  // Stream is the Device's last member, so it is destroyed and stopped before the queue it
  // delivers into.
  Devices.erase(it);  // stops the stream
  target.PostDeviceMessage(MM_WIM_CLOSE, handle, 0);
  return MMRESULT::MMSYSERR_NOERROR;
}

BufferedWaveIn::Device* BufferedWaveIn::Find(HWAVEIN handle) {
  const auto it = Devices.find(handle);
  return it == Devices.end() ? nullptr : it->second.get();
}

void BufferedWaveIn::CloseAllDevices() {
  Devices.clear();
}

}  // namespace Tavric
