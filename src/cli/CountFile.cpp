#include "cli/CountFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "cli/SoundFile.h"
#include "measurement/Averaging.h"
#include "measurement/LevelBands.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

// The samples read by libsndfile are handed to the analysis as the little-endian bytes a
// capture buffer holds.
static_assert(std::endian::native == std::endian::little);

OutputBuffer::OutputBuffer(std::FILE* out) : Out(out) {
  Pending.reserve(1 << 16);
}

OutputBuffer::~OutputBuffer() {
  (void)Flush();
}

void OutputBuffer::Append(std::string_view text) {
  Pending += text;
  if (Pending.size() >= (1 << 16) - 256) (void)Flush();
}

bool OutputBuffer::Flush() {
  if (!Pending.empty() && !Failed) {
    Failed = std::fwrite(Pending.data(), 1, Pending.size(), Out) != Pending.size();
  }
  Pending.clear();
  if (!Failed) Failed = std::fflush(Out) != 0;
  return !Failed;
}

namespace {

constexpr size_t SecondFrames = DefaultSampleRate;
constexpr size_t BlockSamples = 16 * SecondFrames;  // a few megabytes per read

struct alignas(64) OneSecond {
  std::array<int16_t, SecondFrames> Samples;
};

// Full scale is 1.0 in a float file and 32768 in a 16-bit one.
int16_t FloatToSample(float value) {
  const double scaled = std::nearbyint(static_cast<double>(value) * 32768.0);
  if (std::isnan(scaled)) return 0;
  return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// Reads up to `frames` frames as 16-bit samples. libsndfile hands float samples over unscaled
// as 16-bit ones (0.5 becomes 0), so a float file is read as floats and scaled here.
sf_count_t ReadFrames(SNDFILE* file, bool floats, size_t channels, std::vector<float>& scratch,
                      std::vector<int16_t>& block, size_t frames) {
  if (!floats) return sf_readf_short(file, block.data(), static_cast<sf_count_t>(frames));
  const sf_count_t got = sf_readf_float(file, scratch.data(), static_cast<sf_count_t>(frames));
  const size_t samples = got > 0 ? static_cast<size_t>(got) * channels : 0;
  std::transform(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(samples), block.begin(),
                 FloatToSample);
  return got;
}

void AppendInteger(std::string& line, int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  line.append(digits, result.ptr);
}

}  // namespace

void SecondLines::Add(int64_t second, const BufferResult& result, std::span<const int16_t>) {
  Line.clear();
  const std::string_view unit = UnitName(result.Reading.UnitPrefix);
  if (Tsv) {
    AppendInteger(Line, second);
    Line += '\t';
    Line += result.Reading.Text;
    Line += '\t';
    Line += unit;
    Line += '\t';
    Line +=
        FormatGeneral(ReadingInHz(result.Reading.Text, result.Reading.UnitPrefix, '.').value_or(-1.0), '.');
    Line += '\t';
    AppendInteger(Line, PeakLevel(result.Range.MinSample, result.Range.MaxSample));
  } else {
    Line += result.Reading.Text;
    Line += ' ';
    Line += unit;
  }
  if (std::exchange(Gap, false)) Line += Tsv ? "\tgap" : "  gap";
  Line += '\n';
  Out.Append(Line);
}

namespace {

// Decoders behind libsndfile (mpg123 among them) print their complaints on stderr; ours is
// the one line that names the file. Silenced for the life of the object.
class QuietStderr {
 public:
  QuietStderr() : Saved(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (Saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (Saved < 0) return;
    dup2(Saved, STDERR_FILENO);
    close(Saved);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int Saved;
};

std::string Seconds(int64_t frames) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(frames) / DefaultSampleRate);
  return text;
}

std::string CutShort(int64_t promised, int64_t present) {
  return "cut short: the header promises " + Seconds(promised) + ", " + Seconds(present) + " are there";
}

}  // namespace

FileCount CountFile(const std::string& path, const CountOptions& options, MeasurementState& state,
                    AveragingState& averaging, SecondSink& sink) {
  FileCount count;
  const QuietStderr quiet;
  const SoundFile sound = OpenSoundFile(path, options.Channel);
  if (!sound.Error.empty()) {
    count.Error = sound.Error;
    return count;
  }
  if (sound.SampleRate != DefaultSampleRate) {
    count.Error = "sample rate is " + std::to_string(sound.SampleRate) + " Hz, not 44100 Hz";
    return count;
  }
  if (sound.Frames < static_cast<sf_count_t>(SecondFrames)) {
    count.Error = sound.PromisedFrames > sound.Frames
                      ? CutShort(sound.PromisedFrames, sound.Frames)
                      : "shorter than one second (" + std::to_string(sound.Frames) + " samples)";
    return count;
  }
  count.StartTime = sound.StartTime;

  state.Counting.Prescaler = options.Prescaler;
  state.Counting.CalibrationFactor = options.CalibrationFactor;
  ClearHistory(averaging);
  averaging.AverageSpan = options.Average ? AveragingOn : AveragingOff;

  // 16-bit mono frames are read straight into the second being filled, which starts on a cache
  // line; other files go through large blocks from which the chosen channel is gathered.
  const auto channels = static_cast<size_t>(sound.Channels);
  const auto channel = static_cast<size_t>(options.Channel - 1);
  const bool direct = channels == 1 && !sound.Floats;
  const size_t blockFrames = direct ? 0 : std::max<size_t>(1, BlockSamples / channels);
  std::vector<int16_t> block(blockFrames * channels);
  std::vector<float> floatBlock(sound.Floats ? block.size() : 0);
  const auto second = std::make_unique<OneSecond>();
  size_t filled = 0;
  int64_t seconds = 0;
  const auto countSecond = [&] {
    const BufferResult result = AnalyseBuffer(reinterpret_cast<const std::byte*>(second->Samples.data()),
                                              options.TriggerLevel, state, averaging, '.');
    sink.Add(++seconds, result, second->Samples);
    filled = 0;
  };
  for (;;) {
    if (direct) {
      const sf_count_t got = sf_readf_short(sound.File.get(), second->Samples.data() + filled,
                                            static_cast<sf_count_t>(SecondFrames - filled));
      if (got <= 0) break;
      filled += static_cast<size_t>(got);
      if (filled == SecondFrames) countSecond();
      continue;
    }
    const sf_count_t got =
        ReadFrames(sound.File.get(), sound.Floats, channels, floatBlock, block, blockFrames);
    if (got <= 0) break;
    for (size_t frame = 0; frame < static_cast<size_t>(got);) {
      const size_t take = std::min(static_cast<size_t>(got) - frame, SecondFrames - filled);
      for (size_t k = 0; k < take; ++k) second->Samples[filled + k] = block[(frame + k) * channels + channel];
      filled += take;
      frame += take;
      if (filled == SecondFrames) countSecond();
    }
  }
  const size_t leftOver = filled;
  const auto present = seconds * static_cast<int64_t>(SecondFrames) + static_cast<int64_t>(leftOver);
  if (present < sound.PromisedFrames) {
    count.Error = CutShort(sound.PromisedFrames, present);
  } else if (const auto error = ReadError(sound)) {
    count.Error = "cannot read it: " + *error;
  } else if (seconds == 0) {
    count.Error = "shorter than one second (" + std::to_string(leftOver) + " samples)";
  } else if (leftOver > 0) {
    count.Note = "last " + std::to_string(leftOver) + " samples (less than one second) not counted";
  }
  return count;
}

}  // namespace Tavric
