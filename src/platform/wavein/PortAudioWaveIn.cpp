#include "platform/wavein/PortAudioWaveIn.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace Tavric {

namespace {

// ALSA and JACK print their device probing on stderr while PortAudio starts up or opens a
// stream; none of it is of use to the operator.
template <typename Call>
auto WithStderrSilenced(Call call) {
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
  auto result = call();
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  return result;
}

bool IsInput(PaDeviceIndex device) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  return info != nullptr && info->maxInputChannels > 0;
}

// The PortAudio device index of input device `deviceId`, or paNoDevice.
PaDeviceIndex InputDeviceIndex(uint32_t deviceId) {
  if (deviceId == WAVE_MAPPER) return Pa_GetDefaultInputDevice();
  uint32_t inputs = 0;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    if (IsInput(i) && inputs++ == deviceId) return i;
  }
  return paNoDevice;
}

MMRESULT ResultOf(PaError error) {
  switch (error) {
    case paNoError:
      return MMRESULT::MMSYSERR_NOERROR;
    case paInsufficientMemory:
      return MMRESULT::MMSYSERR_NOMEM;
    case paInvalidDevice:
    case paDeviceUnavailable:
      return MMRESULT::MMSYSERR_BADDEVICEID;
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
      return MMRESULT::WAVERR_BADFORMAT;
    case paNotInitialized:
      return MMRESULT::MMSYSERR_NODRIVER;
    default:
      return MMRESULT::MMSYSERR_ERROR;
  }
}

constexpr double SuggestedLatencySeconds = 2.0;
constexpr double CallbacksPerSecond = 2;

class PortAudioStream final : public SampleStream {
 public:
  explicit PortAudioStream(WaveInQueue& queue) : Queue(queue) {}
  ~PortAudioStream() override {
    Stop();
    if (Stream != nullptr) Pa_CloseStream(Stream);
  }
  PortAudioStream(const PortAudioStream&) = delete;
  PortAudioStream& operator=(const PortAudioStream&) = delete;

  PaError Open(PaDeviceIndex device, double rate) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info == nullptr) return paInvalidDevice;
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = 1;
    input.sampleFormat = paInt16;
    // The capture's buffers last a second, so latency costs nothing here, while every wake-up
    // of the audio thread costs CPU: half a second per callback takes it from about 150
    // callbacks a second to 2, and two seconds of host buffering have the program's threads
    // wake about 13 times a second where one second had them wake 17 times.
    input.suggestedLatency = std::max(info->defaultHighInputLatency, SuggestedLatencySeconds);
    const auto framesPerCallback = static_cast<unsigned long>(rate / CallbacksPerSecond);
    const PaError error = WithStderrSilenced([&] {
      return Pa_OpenStream(&Stream, &input, nullptr, rate, framesPerCallback, paClipOff, &Callback, this);
    });
    return error != paNoError ? error : Pa_SetStreamFinishedCallback(Stream, &Finished);
  }

  MMRESULT Start() override {
    Stopping = false;
    const PaError error = Pa_StartStream(Stream);
    Active = error == paNoError;
    return ResultOf(error);
  }

  // Pa_AbortStream returns after the last callback has finished.
  void Stop() override {
    if (!Active) return;
    Stopping = true;
    Pa_AbortStream(Stream);
    Active = false;
  }

 private:
  // PortAudio's audio thread.
  static int Callback(const void* input, void* /*output*/, unsigned long frames,
                      const PaStreamCallbackTimeInfo* /*time*/, PaStreamCallbackFlags /*flags*/, void* self) {
    if (input != nullptr) {
      static_cast<PortAudioStream*>(self)->Queue.Deliver(
          std::span<const int16_t>(static_cast<const int16_t*>(input), frames));
    }
    return paContinue;
  }

  // PortAudio's audio thread, or the thread that stops the stream. A stream that ends without
  // being stopped has lost its device: on Linux a PulseAudio server that went away ends it.
  // PortAudio tells no reason then.
  static void Finished(void* self) {
    auto& stream = *static_cast<PortAudioStream*>(self);
    if (!stream.Stopping) stream.Queue.EndInput(MMRESULT::MMSYSERR_NODRIVER);
  }

  WaveInQueue& Queue;
  PaStream* Stream = nullptr;
  bool Active = false;
  std::atomic<bool> Stopping = false;  // set before Pa_AbortStream, read by Finished
};

}  // namespace

PortAudioWaveIn::PortAudioWaveIn() {
  Initialized = WithStderrSilenced([] { return Pa_Initialize(); }) == paNoError;
}

PortAudioWaveIn::~PortAudioWaveIn() {
  CloseAllDevices();  // the streams go before PortAudio does
  if (Initialized) Pa_Terminate();
}

uint32_t PortAudioWaveIn::waveInGetNumDevs() {
  if (!Initialized) return 0;
  uint32_t inputs = 0;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) inputs += IsInput(i) ? 1 : 0;
  return inputs;
}

std::unique_ptr<SampleStream> PortAudioWaveIn::OpenStream(uint32_t deviceId, const WAVEFORMATEX& format,
                                                          WaveInQueue& queue, MMRESULT& result) {
  if (!Initialized) {
    result = MMRESULT::MMSYSERR_NODRIVER;
    return nullptr;
  }
  const PaDeviceIndex device = InputDeviceIndex(deviceId);
  if (device == paNoDevice) {
    result = MMRESULT::MMSYSERR_BADDEVICEID;
    return nullptr;
  }
  auto stream = std::make_unique<PortAudioStream>(queue);
  const PaError error = stream->Open(device, static_cast<double>(format.nSamplesPerSec));
  if (error != paNoError) {
    result = ResultOf(error);
    return nullptr;
  }
  return stream;
}

}  // namespace Tavric
