#include "cli/SoundSeconds.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <vector>

#include "measurement/MeasurementState.h"

namespace Tavric {

// Samples go to the analysis as the little-endian bytes a capture buffer holds.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr size_t SecondFrames = DefaultSampleRate;

// Samples stored as they are read, taken with pread(2): the kernel copies the page cache straight
// into the caller's buffer, and threads read seconds of their own side by side.
class StoredSeconds : public SoundSeconds {
 public:
  StoredSeconds(int descriptor, off_t start, int64_t frames)
      : Descriptor(descriptor), Start(start), Frames(frames) {}

  size_t Read(int64_t index, std::span<int16_t> samples) override {
    const int64_t first = index * static_cast<int64_t>(SecondFrames);
    const auto wanted = static_cast<size_t>(std::clamp<int64_t>(Frames - first, 0, std::ssize(samples)));
    auto* bytes = reinterpret_cast<char*>(samples.data());
    const off_t at = Start + static_cast<off_t>(2 * first);
    size_t got = 0;
    while (got < 2 * wanted) {
      const ssize_t n = pread(Descriptor, bytes + got, 2 * wanted - got, at + static_cast<off_t>(got));
      if (n > 0) {
        got += static_cast<size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        if (n < 0) Failure = errno;
        break;
      }
    }
    return got / 2;
  }

  [[nodiscard]] bool AnyOrder() const override { return true; }

  [[nodiscard]] std::optional<std::string> Error() const override {
    const int failure = Failure;
    if (failure == 0) return std::nullopt;
    return std::generic_category().message(failure);
  }

 private:
  int Descriptor;
  off_t Start;  // of the first sample, in bytes
  int64_t Frames;
  std::atomic<int> Failure{0};  // errno of a failed read
};

// Full scale is 1.0 in a float file and 32768 in a 16-bit one.
int16_t FloatToSample(float value) {
  const double scaled = std::nearbyint(static_cast<double>(value) * 32768.0);
  if (std::isnan(scaled)) return 0;
  return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// Any other file, decoded by libsndfile in order. libsndfile hands float samples over unscaled as
// 16-bit ones (0.5 becomes 0), so a float file is read as floats and scaled here.
class DecodedSeconds : public SoundSeconds {
 public:
  DecodedSeconds(const SoundFile& sound, int32_t channel)
      : Sound(sound),
        Channels(static_cast<size_t>(sound.Channels)),
        Channel(static_cast<size_t>(channel - 1)),
        Block(static_cast<size_t>(std::clamp<int64_t>(sound.Frames, 1, SecondFrames))),
        Shorts(sound.Floats || Channels == 1 ? 0 : Block * Channels),
        Floats(sound.Floats ? Block * Channels : 0) {}

  size_t Read(int64_t, std::span<int16_t> samples) override {
    size_t filled = 0;
    while (filled < samples.size()) {
      const size_t got = ReadFrames(samples.subspan(filled));
      if (got == 0) break;
      filled += got;
    }
    return filled;
  }

  [[nodiscard]] bool AnyOrder() const override { return false; }

  [[nodiscard]] std::optional<std::string> Error() const override { return ReadError(Sound); }

 private:
  // Up to out.size() frames of the channel, at most a block of them.
  size_t ReadFrames(std::span<int16_t> out) {
    SNDFILE* file = Sound.File.get();
    const auto frames = static_cast<sf_count_t>(std::min(out.size(), Block));
    sf_count_t got = 0;
    if (!Floats.empty()) {
      got = sf_readf_float(file, Floats.data(), frames);
      for (sf_count_t k = 0; k < got; ++k) out[k] = FloatToSample(Floats[k * Channels + Channel]);
    } else if (!Shorts.empty()) {
      got = sf_readf_short(file, Shorts.data(), frames);
      for (sf_count_t k = 0; k < got; ++k) out[k] = Shorts[k * Channels + Channel];
    } else {
      got = sf_readf_short(file, out.data(), frames);
    }
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

  const SoundFile& Sound;
  size_t Channels;
  size_t Channel;
  size_t Block;                 // frames read at once: a second, or the whole file when it is shorter
  std::vector<int16_t> Shorts;  // frames of several channels
  std::vector<float> Floats;    // frames of a float file
};

// Where the first sample lies in the file: libsndfile leaves the descriptor there when it seeks
// to the first frame.
std::optional<off_t> FirstSampleOffset(const SoundFile& sound) {
  if (sf_seek(sound.File.get(), 0, SEEK_SET) != 0) return std::nullopt;
  const off_t offset = lseek(sound.Descriptor, 0, SEEK_CUR);
  if (offset < 0) return std::nullopt;
  return offset;
}

}  // namespace

std::unique_ptr<SoundSeconds> SecondsOf(const SoundFile& sound, int32_t channel) {
  if (sound.StoredAsRead && sound.Channels == 1) {
    if (const auto start = FirstSampleOffset(sound)) {
      posix_fadvise(sound.Descriptor, *start, 0, POSIX_FADV_SEQUENTIAL);
      return std::make_unique<StoredSeconds>(sound.Descriptor, *start, sound.Frames);
    }
  }
  return std::make_unique<DecodedSeconds>(sound, channel);
}

}  // namespace Tavric
