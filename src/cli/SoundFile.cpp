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
#include <string_view>
#include <system_error>
#include <vector>

namespace Tavric {

void SoundFileCloser::operator()(sf_private_tag* file) const {
  sf_close(file);
}

namespace {

// Opens the file for reading if it is a regular file we may read; else says why not.
int OpenRegularFile(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT ? "no such file" : "cannot open it: " + std::generic_category().message(errno);
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    error = "not a regular file";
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

// The frames the header promises. libsndfile trims a WAV data chunk that claims more than the
// file holds to what is there, and notes the claim in its log as "data : <bytes> (should be ...)".
int64_t PromisedFrames(SNDFILE* file, const SF_INFO& info) {
  std::vector<char> log(16384);
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  const std::string_view text(log.data());
  const size_t at = text.find("\ndata : ");
  const size_t frameBytes = BytesPerSample(info) * static_cast<size_t>(info.channels);
  if (at == std::string_view::npos || frameBytes == 0) return info.frames;
  const std::string_view digits = text.substr(at + 8);
  unsigned long long bytes = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
  // A W64 chunk's size counts its own 24-byte header.
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64) bytes -= std::min(bytes, 24ull);
  return std::max<int64_t>(info.frames, static_cast<int64_t>(bytes / frameBytes));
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
  const int fd = OpenRegularFile(path, sound.Error);
  if (fd < 0) return sound;
  SF_INFO info{};
  sound.File.reset(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
  if (!sound.File) {  // libsndfile has closed the descriptor
    sound.Error = "not a sound file it can read: " + UnreadableReason();
    return sound;
  }
  sound.Descriptor = fd;
  sound.SampleRate = info.samplerate;
  sound.Channels = info.channels;
  sound.Frames = info.frames;
  sound.PromisedFrames = PromisedFrames(sound.File.get(), info);
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  sound.Floats = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  sound.Step = subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8  ? 256
               : subtype == SF_FORMAT_PCM_24                               ? 1.0 / 256
               : subtype == SF_FORMAT_PCM_32                               ? 1.0 / 65536
               : subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE ? 0
                                                                           : 1;
  sound.StoredAsRead = StoredAsRead(info.format);
  sound.StartTime = BroadcastStart(sound.File.get());
  if (channel > info.channels) {
    sound.Error = "has " + std::to_string(info.channels) + (info.channels == 1 ? " channel" : " channels") +
                  ", no channel " + std::to_string(channel);
  }
  return sound;
}

std::optional<std::string> ReadError(const SoundFile& file) {
  if (sf_error(file.File.get()) == SF_ERR_NO_ERROR) return std::nullopt;
  return std::string(sf_strerror(file.File.get()));
}

}  // namespace Tavric
