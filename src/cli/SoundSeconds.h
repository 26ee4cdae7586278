#pragma once

// The seconds of a sound file's chosen channel as 16-bit samples, each read into a buffer of the
// caller's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli/SoundFile.h"

namespace Tavric {

class SoundSeconds {
 public:
  virtual ~SoundSeconds() = default;
  // Reads second `index` (from 0) into `samples`, which holds one second; answers the frames
  // read, fewer than a second at the end of the file. Allocates nothing.
  virtual size_t Read(int64_t index, std::span<int16_t> samples) = 0;
  // Whether seconds may be read in any order and from several threads at once; else they are
  // read one at a time, in order.
  [[nodiscard]] virtual bool AnyOrder() const = 0;
  // Why reading stopped before the end, if it did.
  [[nodiscard]] virtual std::optional<std::string> Error() const = 0;
};

// 16-bit mono samples stored as they are read are taken straight from the file; any other file
// goes through libsndfile. `channel` counts from 1.
[[nodiscard]] std::unique_ptr<SoundSeconds> SecondsOf(const SoundFile& sound, int32_t channel);

}  // namespace Tavric
