/*
 * Counts a sound file second by second and writes the gate counter's lines. CountFile opens the
 * file, checks its rate and length, sets the prescaler, calibration and averaging from the
 * options, then lets CountSeconds hand each second, through ResultOfCount, to a SecondSink.
 * SecondLines is the sink that formats a second's line and passes it to an OutputBuffer, which
 * gathers lines and writes them in pieces of about 64 KiB. After the count, a cut file, a read
 * error, no whole second or a leftover part of a second decide the error or note returned.
 */
#include "cli/CountFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <utility>

#include "cli/SecondPipeline.h"
#include "cli/SoundFile.h"
#include "cli/SoundSeconds.h"
#include "measurement/Averaging.h"
#include "measurement/LevelBands.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

OutputBuffer::OutputBuffer(std::FILE* out) : Out(out) {
  // Reserving 65536 bytes means appending up to the flush threshold needs no reallocation.
  Pending.reserve(1 << 16);
}

OutputBuffer::~OutputBuffer() {
  (void)Flush();
}

void OutputBuffer::Append(std::string_view text) {
  Pending += text;
  // The flush comes at 65280 bytes, 256 below the reserve, so most lines fit before the buffer has
  // to grow.
  if (Pending.size() >= (1 << 16) - 256) (void)Flush();
}

bool OutputBuffer::Flush() {
  if (!Failed) {
    // errno is cleared so that an EPIPE seen afterwards comes from this write or flush.
    errno = 0;
    Failed = (!Pending.empty() && std::fwrite(Pending.data(), 1, Pending.size(), Out) != Pending.size()) ||
             std::fflush(Out) != 0;
    ClosedByReader = Failed && errno == EPIPE;
  }
  // Pending is dropped even after a failure, so broken output does not pile up in memory; later
  // calls write nothing and return false.
  Pending.clear();
  return !Failed;
}

namespace {

// One second of frames at the program's own rate, the only rate CountFile accepts.
constexpr size_t SecondFrames = DefaultSampleRate;

void AppendInteger(std::string& line, int64_t value) {
  // 24 characters hold any int64 in decimal, sign included.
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
  // exchange clears the mark, so "gap" appears on only the first line after the loss.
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
    // stderr is replaced only when both the saved copy and /dev/null opened; otherwise it is left
    // alone.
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

}  // namespace

FileCount CountFile(const std::string& path, const CountOptions& options, MeasurementState& state,
                    AveragingState& averaging, SecondSink& sink) {
  FileCount count;
  // Silenced for the whole count, decoding included, and restored when CountFile returns.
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
  if (sound.Frames < static_cast<int64_t>(SecondFrames)) {
    // CutShort's reason is preferred when it gives one; otherwise the number of samples is named.
    count.Error = CutShort(sound, sound.Frames)
                      .value_or("shorter than one second (" + std::to_string(sound.Frames) + " samples)");
    return count;
  }
  count.StartTime = sound.StartTime;
  sink.Begin(sound.StartTime);

  state.Counting.Prescaler = options.Prescaler;
  state.Counting.CalibrationFactor = options.CalibrationFactor;
  ClearHistory(averaging);
  averaging.AverageSpan = options.Average ? AveragingOn : AveragingOff;

  const auto seconds = SecondsOf(sound, options.Channel);
  const SecondsCounted counted = CountSeconds(
      *seconds, options.Jobs, options.TriggerLevel, state, sink.UsesSamples(),
      [&, second = int64_t{0}](const SampleCount& secondCount, std::span<const int16_t> samples) mutable {
        sink.Add(++second, ResultOfCount(secondCount, state, averaging, '.'), samples);
      });
  const size_t leftOver = counted.LeftOver;
  // Frames actually read: 10 seconds and 500 left over make 10 * 44100 + 500 = 441500, which
  // CutShort weighs against the file.
  const auto present = counted.Seconds * static_cast<int64_t>(SecondFrames) + static_cast<int64_t>(leftOver);
  // Only the first matching reason is kept: a cut file before a read error, that before no whole
  // second; a leftover gives just a note.
  if (const auto cut = CutShort(sound, present)) {
    count.Error = *cut;
  } else if (const auto error = seconds->Error()) {
    count.Error = "cannot read it: " + *error;
  } else if (counted.Seconds == 0) {
    count.Error = "shorter than one second (" + std::to_string(leftOver) + " samples)";
  } else if (leftOver > 0) {
    count.Note = "last " + std::to_string(leftOver) + " samples (less than one second) not counted";
  }
  return count;
}

}  // namespace Tavric
