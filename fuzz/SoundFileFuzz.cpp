// Sound files of any content (WAV, WAVEX, W64, RF64 headers among them): opened, and each
// second of the first channel read, through the straight path for 16-bit mono files and
// libsndfile for the rest.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "InputFile.h"
#include "Require.h"
#include "cli/SoundFile.h"
#include "cli/SoundSeconds.h"
#include "measurement/MeasurementState.h"

using Tavric::Fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tavric::Fuzz::InputFile file;
  const Tavric::SoundFile sound = Tavric::OpenSoundFile(file.Hold(data, size), 1);
  if (!sound.Error.empty()) return 0;
  Require(sound.Channels >= 1 && sound.SampleRate > 0 && sound.Frames >= 0, "an opened file has a format");
  const auto seconds = Tavric::SecondsOf(sound, 1);
  // What Read is given holds at most a second, of the file's rate or of the program's own.
  std::vector<int16_t> second(
      static_cast<size_t>(std::clamp(sound.SampleRate, 1, Tavric::DefaultSampleRate)));
  // A file in the fuzzer's memory holds few seconds; a header may promise many more.
  for (int64_t index = 0; index < 64; ++index) {
    const size_t frames = seconds->Read(index, second);
    Require(frames <= second.size(), "a second holds at most a second");
    if (frames < second.size()) break;
  }
  return 0;
}
