#include "cli/SoundFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace Tavric {

void SoundFileCloser::operator()(sf_private_tag* file) const {
  sf_close(file);
}

namespace {

// Opens a regular file, or a stream: "-" (standard input), a FIFO, a pipe or a character device
// such as /dev/stdin, read in order. A FIFO waits for its writer, as with any program reading
// one. Else says why not.
int OpenSource(const std::string& path, bool& stream, std::string& error) {
  if (path == "-") {
    stream = true;
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) error = "cannot read standard input: " + std::generic_category().message(errno);
    return fd;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error = errno == ENOENT ? "no such file" : "cannot open it: " + std::generic_category().message(errno);
    return -1;
  }
  stream = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode);
  if (!stream && !S_ISREG(info.st_mode)) {
    error = "not a sound file or a stream";
    return -1;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (stream ? 0 : O_NONBLOCK));
  if (fd < 0) {
    error = errno == ENOENT ? "no such file" : "cannot open it: " + std::generic_category().message(errno);
    return -1;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || (!stream && !S_ISREG(opened.st_mode))) {
    close(fd);
    error = "not a sound file or a stream";
    return -1;
  }
  return fd;
}

std::string UnreadableReason() {
  const std::string_view reason = sf_strerror(nullptr);
  // A decoder that gave up on the contents is reported as a missing file; the file is there, we
  // have just opened it.
  if (reason.starts_with("File does not exist")) return "no stream it can decode";
  return std::string(reason);
}

size_t BytesPerSample(const SF_INFO& info) {
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

// 16-bit PCM in a container that stores it little-endian (RIFX is a big-endian WAV).
bool StoredAsRead(int format) {
  const int container = format & SF_FORMAT_TYPEMASK;
  return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 && (format & SF_FORMAT_ENDMASK) != SF_ENDIAN_BIG &&
         (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_W64 ||
          container == SF_FORMAT_RF64);
}

// The frames the header promises. libsndfile trims a data chunk that claims more than the file
// holds to what is there, and notes the claim in its log: "data : <bytes> (should be ...)"; an
// RF64 file's chunk says 0xFFFFFFFF and its ds64 chunk holds the size as "Data size : <bytes>".
int64_t PromisedFrames(SNDFILE* file, const SF_INFO& info) {
  std::vector<char> log(16384);
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  const std::string_view text(log.data());
  const bool rf64 = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
  const std::string_view label = rf64 ? "\n  Data size : " : "\ndata : ";
  const size_t at = text.find(label);
  const size_t frameBytes = BytesPerSample(info) * static_cast<size_t>(info.channels);
  if (at == std::string_view::npos || frameBytes == 0) return info.frames;
  const std::string_view digits = text.substr(at + label.size());
  unsigned long long bytes = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64) {
    // A W64 chunk's size counts its own 24-byte header and is padded to a multiple of 8: the
    // samples may end up to 7 bytes before it does.
    bytes -= std::min(bytes, 24ull + 7ull);
    return std::max<int64_t>(info.frames, static_cast<int64_t>((bytes + frameBytes - 1) / frameBytes));
  }
  return std::max<int64_t>(info.frames, static_cast<int64_t>(bytes / frameBytes));
}

std::string Seconds(int64_t frames, int32_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(frames) / rate);
  return text;
}

// The origination date and time of a broadcast-wave file ("2026-12-14", "10:00:00") plus its
// time reference (samples since that midnight are not used: the date and time say when the
// recording started). Taken as UTC; the header names no zone.
std::optional<double> BroadcastStart(SNDFILE* file) {
  SF_BROADCAST_INFO info{};
  if (sf_command(file, SFC_GET_BROADCAST_INFO, &info, sizeof info) != SF_TRUE) return std::nullopt;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char date[sizeof info.origination_date + 1] = {};
  char time[sizeof info.origination_time + 1] = {};
  std::copy(std::begin(info.origination_date), std::end(info.origination_date), date);
  std::copy(std::begin(info.origination_time), std::end(info.origination_time), time);
  if (std::sscanf(date, "%4d-%2d-%2d", &year, &month, &day) != 3) return std::nullopt;
  if (std::sscanf(time, "%2d%*[:.-]%2d%*[:.-]%2d", &hour, &minute, &second) != 3) return std::nullopt;
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  const std::time_t seconds = timegm(&fields);
  if (seconds == static_cast<std::time_t>(-1) || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  return static_cast<double>(seconds);
}

}  // namespace

SoundFile OpenSoundFile(const std::string& path, int32_t channel) {
  SoundFile sound;
  const int fd = OpenSource(path, sound.Stream, sound.Error);
  if (fd < 0) return sound;
  SF_INFO info{};
  sound.File.reset(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
  if (!sound.File) {  // libsndfile has closed the descriptor
    sound.Error = "not a sound file it can read: " + UnreadableReason();
    return sound;
  }
  sound.Descriptor = fd;
  if (info.samplerate < MinSampleRate || info.samplerate > MaxSampleRate) {
    sound.Error = "sample rate of " + std::to_string(info.samplerate) + " Hz: rates from " +
                  std::to_string(MinSampleRate) + " to " + std::to_string(MaxSampleRate) + " Hz are accepted";
    return sound;
  }
  sound.SampleRate = info.samplerate;
  sound.Channels = info.channels;
  // A stream's length is known only at its end.
  sound.Frames = sound.Stream ? std::numeric_limits<int64_t>::max() : info.frames;
  sound.PromisedFrames = sound.Stream ? 0 : PromisedFrames(sound.File.get(), info);
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  sound.Floats = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  sound.Step = subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8  ? 256
               : subtype == SF_FORMAT_PCM_24                               ? 1.0 / 256
               : subtype == SF_FORMAT_PCM_32                               ? 1.0 / 65536
               : subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE ? 0
                                                                           : 1;
  sound.StoredAsRead = !sound.Stream && StoredAsRead(info.format);
  sound.StartTime = BroadcastStart(sound.File.get());
  if (channel > info.channels) {
    sound.Error = "has " + std::to_string(info.channels) + (info.channels == 1 ? " channel" : " channels") +
                  ", no channel " + std::to_string(channel);
  }
  return sound;
}

std::optional<std::string> CutShort(const SoundFile& sound, int64_t framesRead) {
  if (framesRead >= sound.PromisedFrames) return std::nullopt;
  return "cut short: the header promises " + Seconds(sound.PromisedFrames, sound.SampleRate) + ", " +
         Seconds(framesRead, sound.SampleRate) + " are there";
}

std::optional<std::string> ReadError(const SoundFile& file) {
  if (sf_error(file.File.get()) == SF_ERR_NO_ERROR) return std::nullopt;
  return std::string(sf_strerror(file.File.get()));
}

}  // namespace Tavric
