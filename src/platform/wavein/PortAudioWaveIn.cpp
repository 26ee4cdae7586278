#include "platform/wavein/PortAudioWaveIn.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "platform/wavein/CaptureTiming.h"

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

// Which of the device's channels the stream delivers.
struct ChannelPick {
  uint16_t First = 0;   // the first one delivered
  uint16_t Count = 1;   // delivered from First on
  uint16_t Opened = 1;  // channels opened on the device, set when it opens
  [[nodiscard]] bool All() const { return First == 0 && Count == Opened; }
};

class PortAudioStream final : public SampleStream {
 public:
  PortAudioStream(WaveInQueue& queue, ChannelPick pick) : Queue(queue), Pick(pick) {}
  ~PortAudioStream() override {
    Stop();
    if (Stream != nullptr) Pa_CloseStream(Stream);
  }
  PortAudioStream(const PortAudioStream&) = delete;
  PortAudioStream& operator=(const PortAudioStream&) = delete;

  PaError Open(PaDeviceIndex device, double rate) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info == nullptr) return paInvalidDevice;
    // Two channels where the device has them, even for one: a sound server would otherwise mix
    // a stereo source down to mono, and the first channel would not be the first channel.
    Pick.Opened =
        static_cast<uint16_t>(std::max(Pick.First + Pick.Count, std::min(2, info->maxInputChannels)));
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = Pick.Opened;
    input.sampleFormat = paInt16;
    // The capture's buffers last a second, so latency costs nothing here, while every wake-up
    // of the audio thread costs CPU: half a second per callback takes it from about 150
    // callbacks a second to 2, and two seconds of host buffering have the program's threads
    // wake about 13 times a second where one second had them wake 17 times.
    input.suggestedLatency = std::max(info->defaultHighInputLatency, SuggestedLatencySeconds);
    const auto framesPerCallback = static_cast<unsigned long>(rate / CallbacksPerSecond);
    if (!Pick.All()) Picked.resize(framesPerCallback * Pick.Count);
    Timing.emplace(rate, framesPerCallback);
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
  // PortAudio's audio thread. An overflow lost input of unknown length before these frames; a
  // jump in the stream's input time, or a short callback, lost what the timing says.
  static int Callback(const void* input, void* /*output*/, unsigned long frames,
                      const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags, void* self) {
    auto& stream = *static_cast<PortAudioStream*>(self);
    const uint32_t missing =
        stream.Timing->FramesMissing(time != nullptr ? time->inputBufferAdcTime : 0, frames);
    if (input != nullptr) {
      stream.Deliver(static_cast<const int16_t*>(input), frames,
                     std::max<uint32_t>(missing, (flags & paInputOverflow) != 0 ? 1 : 0));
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

  void Deliver(const int16_t* input, size_t frames, uint32_t lost) {
    if (Pick.All()) {
      Queue.Deliver(std::span<const int16_t>(input, frames * Pick.Opened), lost);
      return;
    }
    // PortAudio keeps to the frames per callback asked for, which Picked has room for.
    frames = std::min(frames, Picked.size() / Pick.Count);
    for (size_t f = 0; f < frames; ++f) {
      for (uint16_t c = 0; c < Pick.Count; ++c)
        Picked[f * Pick.Count + c] = input[f * Pick.Opened + Pick.First + c];
    }
    Queue.Deliver(std::span<const int16_t>(Picked.data(), frames * Pick.Count), lost);
  }

  WaveInQueue& Queue;
  ChannelPick Pick;
  std::vector<int16_t> Picked;          // the chosen channels of one callback's frames
  std::optional<CaptureTiming> Timing;  // set before the stream opens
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
  // PortAudio lists its devices once, in Pa_Initialize: when that found none (the sound server was
  // not up yet), it is started again, while no stream needs it, to see whether some have come.
  if (InputCount() == 0 && OpenDeviceCount() == 0) {
    if (Initialized) Pa_Terminate();
    Initialized = WithStderrSilenced([] { return Pa_Initialize(); }) == paNoError;
  }
  return InputCount();
}

uint32_t PortAudioWaveIn::InputCount() const {
  if (!Initialized) return 0;
  uint32_t inputs = 0;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) inputs += IsInput(i) ? 1 : 0;
  return inputs;
}

std::vector<PortAudioWaveIn::Input> PortAudioWaveIn::Inputs() const {
  std::vector<Input> inputs;
  if (!Initialized) return inputs;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    if (!IsInput(i)) continue;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
    inputs.push_back(
        {info->name, host != nullptr ? host->name : "", static_cast<uint16_t>(info->maxInputChannels)});
  }
  return inputs;
}

std::optional<uint32_t> PortAudioWaveIn::DefaultInput() const {
  if (!Initialized) return std::nullopt;
  const PaDeviceIndex device = Pa_GetDefaultInputDevice();
  if (device == paNoDevice) return std::nullopt;
  uint32_t id = 0;
  for (PaDeviceIndex i = 0; i < device; ++i) id += IsInput(i) ? 1 : 0;
  return id;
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
  // Stereo is the first two channels; mono the chosen one.
  ChannelPick pick;
  pick.Count = format.nChannels;
  pick.First = format.nChannels == 1 ? MonoChannel : 0;
  auto stream = std::make_unique<PortAudioStream>(queue, pick);
  const PaError error = stream->Open(device, static_cast<double>(format.nSamplesPerSec));
  if (error != paNoError) {
    result = ResultOf(error);
    return nullptr;
  }
  return stream;
}

}  // namespace Tavric
