#include "cli/SoundFile.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace Tavric {

void SoundFileCloser::operator()(sf_private_tag* file) const {
  sf_close(file);
}

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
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
  SF_INFO info{};
  sound.File.reset(sf_open(path.c_str(), SFM_READ, &info));
  if (!sound.File) {
    sound.Error = Exists(path) ? std::string("cannot read it: ") + sf_strerror(nullptr) : "no such file";
    return sound;
  }
  sound.SampleRate = info.samplerate;
  sound.Channels = info.channels;
  sound.Frames = info.frames;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  sound.Floats = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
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
