#pragma once

// A sound file opened with libsndfile for counting, with the reasons it cannot be in words.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct sf_private_tag;

namespace Tavric {

struct SoundFileCloser {
  void operator()(sf_private_tag* file) const;
};
using SoundFilePtr = std::unique_ptr<sf_private_tag, SoundFileCloser>;

// The sample rates a file may have: from slow data loggers that store their samples as sound
// files up to the fastest converters sound cards have (768 kHz). Beyond them lie only damaged or
// crafted headers, which would have the analysers allocate for seconds that are not there.
inline constexpr int32_t MinSampleRate = 1000;
inline constexpr int32_t MaxSampleRate = 768000;

struct SoundFile {
  SoundFilePtr File;
  int Descriptor = -1;  // of File, which closes it
  int32_t SampleRate = 0;
  int32_t Channels = 0;
  int64_t Frames = 0;          // the most there are for a stream, whose length is not known
  int64_t PromisedFrames = 0;  // what the header says; more than Frames when the file is cut short
  bool Floats = false;         // float or double samples, full scale 1.0
  double Step = 1;             // the format's fixed step, 16-bit units; 0 for floats (theirs is relative)
  bool StoredAsRead = false;   // 16-bit little-endian PCM: the file holds the samples as they are read
  bool Stream = false;         // standard input, a pipe or a FIFO: read once, in order
  std::optional<double> StartTime;  // seconds since 1970 (UTC), from a broadcast-wave header
  std::string Error;                // why it cannot be counted; empty when it can
};

// Opens `path` ("-" for standard input) and checks that it has channel `channel` (from 1). A
// regular file is read in any order; standard input, a pipe or a FIFO (waited for until its
// writer opens it) is streamed in order. A sample rate outside MinSampleRate to MaxSampleRate is
// refused.
[[nodiscard]] SoundFile OpenSoundFile(const std::string& path, int32_t channel);

// Says that the file is cut short when fewer frames than its header promises were read from it.
[[nodiscard]] std::optional<std::string> CutShort(const SoundFile& sound, int64_t framesRead);

// libsndfile's words for the last error on `file`, or nothing when there was none.
[[nodiscard]] std::optional<std::string> ReadError(const SoundFile& file);

}  // namespace Tavric
