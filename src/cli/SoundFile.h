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

struct SoundFile {
  SoundFilePtr File;
  int Descriptor = -1;  // of File, which closes it
  int32_t SampleRate = 0;
  int32_t Channels = 0;
  int64_t Frames = 0;
  int64_t PromisedFrames = 0;  // what the header says; more than Frames when the file is cut short
  bool Floats = false;         // float or double samples, full scale 1.0
  double Step = 1;             // the format's fixed step, 16-bit units; 0 for floats (theirs is relative)
  bool StoredAsRead = false;   // 16-bit little-endian PCM: the file holds the samples as they are read
  std::optional<double> StartTime;  // seconds since 1970 (UTC), from a broadcast-wave header
  std::string Error;                // why it cannot be counted; empty when it can
};

// Opens `path` and checks that it has channel `channel` (from 1). The file is checked first
// (there, a regular file, readable): a FIFO is refused, not waited for.
[[nodiscard]] SoundFile OpenSoundFile(const std::string& path, int32_t channel);

// libsndfile's words for the last error on `file`, or nothing when there was none.
[[nodiscard]] std::optional<std::string> ReadError(const SoundFile& file);

}  // namespace Tavric
