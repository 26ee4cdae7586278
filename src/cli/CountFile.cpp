#include "cli/CountFile.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "measurement/Averaging.h"
#include "measurement/LevelBands.h"
#include "measurement/MeasurementStep.h"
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

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

bool HoldsFloats(const SF_INFO& info) {
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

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

void AppendLine(std::string& line, int64_t second, const BufferResult& result, bool tsv) {
  line.clear();
  const std::string_view unit = UnitName(result.Reading.UnitPrefix);
  if (tsv) {
    AppendInteger(line, second);
    line += '\t';
    line += result.Reading.Text;
    line += '\t';
    line += unit;
    line += '\t';
    line +=
        FormatGeneral(ReadingInHz(result.Reading.Text, result.Reading.UnitPrefix, '.').value_or(-1.0), '.');
    line += '\t';
    AppendInteger(line, PeakLevel(result.Range.MinSample, result.Range.MaxSample));
  } else {
    line += result.Reading.Text;
    line += ' ';
    line += unit;
  }
  line += '\n';
}

}  // namespace

FileCount CountFile(const std::string& path, const CountOptions& options, MeasurementState& state,
                    AnalysisScratch& scratch, AveragingState& averaging, OutputBuffer& out) {
  FileCount count;
  SF_INFO info{};
  const SndFilePtr file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) {
    count.Error = Exists(path) ? std::string("cannot read it: ") + sf_strerror(nullptr) : "no such file";
    return count;
  }
  if (info.samplerate != DefaultSampleRate) {
    count.Error = "sample rate is " + std::to_string(info.samplerate) + " Hz, not 44100 Hz";
    return count;
  }
  if (info.frames < static_cast<sf_count_t>(SecondFrames)) {
    count.Error = "shorter than one second (" + std::to_string(info.frames) + " samples)";
    return count;
  }

  state.Counting.Prescaler = options.Prescaler;
  state.Counting.CalibrationFactor = options.CalibrationFactor;
  ClearHistory(averaging);
  averaging.AverageSpan = options.Average ? AveragingOn : AveragingOff;

  // Frames are read in large blocks and the first channel of each is gathered into seconds.
  const auto channels = static_cast<size_t>(info.channels);
  const size_t blockFrames = std::max<size_t>(1, BlockSamples / channels);
  std::vector<int16_t> block(blockFrames * channels);
  const bool floats = HoldsFloats(info);
  std::vector<float> floatBlock(floats ? block.size() : 0);
  std::vector<int16_t> second(SecondFrames);
  size_t filled = 0;
  std::string line;
  int64_t seconds = 0;
  for (;;) {
    const sf_count_t got = ReadFrames(file.get(), floats, channels, floatBlock, block, blockFrames);
    if (got <= 0) break;
    for (size_t frame = 0; frame < static_cast<size_t>(got);) {
      const size_t take = std::min(static_cast<size_t>(got) - frame, SecondFrames - filled);
      if (channels == 1) {
        std::memcpy(second.data() + filled, block.data() + frame, take * sizeof(int16_t));
      } else {
        for (size_t k = 0; k < take; ++k) second[filled + k] = block[(frame + k) * channels];
      }
      filled += take;
      frame += take;
      if (filled == SecondFrames) {
        const BufferResult result = AnalyseBuffer(reinterpret_cast<const std::byte*>(second.data()),
                                                  options.TriggerLevel, state, scratch, averaging, '.');
        AppendLine(line, ++seconds, result, options.Tsv);
        out.Append(line);
        filled = 0;
      }
    }
  }
  const size_t leftOver = filled;
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    count.Error = std::string("cannot read it: ") + sf_strerror(file.get());
  } else if (seconds == 0) {
    count.Error = "shorter than one second (" + std::to_string(leftOver) + " samples)";
  } else if (leftOver > 0) {
    count.Note = "last " + std::to_string(leftOver) + " samples (less than one second) not counted";
  }
  return count;
}

}  // namespace Tavric
