#include "capture/CaptureSetup.h"

namespace Tavric {

void OpenCapture(CaptureOwner& owner, int32_t rate, int32_t bufferBytes) {
  // Buffers hold a second of every channel; messages of the old device find a new handle.
  if (owner.WaveIn != nullptr && owner.WaveIn->WaveFormat != nullptr &&
      owner.WaveIn->WaveFormat->nChannels != owner.Channels)
    ShutDownCapture(owner);
  // One made while there was no device (a sound server not up yet) has no buffers: it is made again.
  if (owner.WaveIn != nullptr && !owner.WaveIn->Ready) ShutDownCapture(owner);
  if (owner.WaveIn == nullptr) {
    owner.WaveIn = std::make_unique<TWaveIn>(owner.Window, bufferBytes * owner.Channels, TWaveIn::MaxBuffers,
                                             *owner.Api);
  }
  TWaveIn& waveIn = *owner.WaveIn;
  // Without a format block there is nothing to write into; the open then reports the failure.
  if (WAVEFORMATEX* format = waveIn.WaveFormat.get()) {
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = owner.Channels;
    format->nSamplesPerSec = static_cast<uint32_t>(rate);
    format->wBitsPerSample = 16;
    format->nBlockAlign = static_cast<uint16_t>(2 * owner.Channels);
    format->nAvgBytesPerSec = format->nBlockAlign * static_cast<uint32_t>(rate);
  }
  waveIn.DeviceId = owner.DeviceId;
  (void)waveIn.OpenDevice();
}

void StartCapture(CaptureOwner& owner) {
  if (owner.WaveIn != nullptr) (void)owner.WaveIn->StartRecording();
}

void StopCapture(CaptureOwner& owner) {
  if (owner.WaveIn != nullptr) owner.WaveIn->StopRecording();
}

void ShutDownCapture(CaptureOwner& owner) {
  if (owner.WaveIn == nullptr) return;
  owner.WaveIn->StopRecording();
  owner.WaveIn.reset();
}

}  // namespace Tavric
