#pragma once

// The capture set-up of the main window: what it holds for the capture, and the procedures
// that create, open, start and, at program end, shut the capture down.

#include <cstdint>
#include <memory>

#include "capture/UWavein.h"
#include "platform/wavein/WaveIn.h"

namespace Tavric {

struct CaptureOwner {
  MessageTarget* Window = nullptr;  // receives MM_WIM_DATA
  WaveInApi* Api = nullptr;         // the sound card, or a simulated device
  std::unique_ptr<TWaveIn> WaveIn;  // empty until OpenCapture
  uint32_t DeviceId = WAVE_MAPPER;  // the input device to open
  uint16_t Channels = 1;            // 2: the first two channels, interleaved
};

// Creates the TWaveIn on the first call (8 buffers of bufferBytes for each channel; later calls
// keep the first size, unless the owner's channels changed or the first lacked a device or its
// buffers, which takes a new TWaveIn), sets the
// format and opens the owner's device. Failures are reported through the TWaveIn only.
void OpenCapture(CaptureOwner& owner, int32_t rate, int32_t bufferBytes);

// Starts recording when there is a TWaveIn.
void StartCapture(CaptureOwner& owner);

// Stops and closes the device, keeping the TWaveIn for a later OpenCapture. The buffers the
// stop hands back still reach the window.
void StopCapture(CaptureOwner& owner);

// Stops and closes the device and destroys the TWaveIn; the audio thread has stopped writing
// when it returns. Messages still queued for the window then find WaveIn empty.
void ShutDownCapture(CaptureOwner& owner);

}  // namespace Tavric
