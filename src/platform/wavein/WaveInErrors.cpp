/*
 * Maps sound-input result codes to a symbolic name and to a message for the operator, using one
 * constant table that Find scans in order. ToString returns the name, or "unknown".
 * waveInGetErrorTextA copies the message into the caller's buffer, cutting it short to fit and
 * terminating it. For a code that is not in the table, it writes a generic text that carries the
 * code's number.
 */
#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/wavein/WaveIn.h"

namespace Tavric {

namespace {

// One row per known result: Name is the identifier as text, and Text is the message shown to the
// operator.
struct ResultInfo {
  MMRESULT Result;
  std::string_view Name;
  std::string_view Text;
};

constexpr ResultInfo Results[] = {
    {MMRESULT::MMSYSERR_NOERROR, "MMSYSERR_NOERROR", "The command completed successfully."},
    {MMRESULT::MMSYSERR_ERROR, "MMSYSERR_ERROR", "The sound system reported an unspecified error."},
    {MMRESULT::MMSYSERR_BADDEVICEID, "MMSYSERR_BADDEVICEID",
     "There is no sound input device with this identifier."},
    {MMRESULT::MMSYSERR_ALLOCATED, "MMSYSERR_ALLOCATED", "The sound input device is already in use."},
    {MMRESULT::MMSYSERR_INVALHANDLE, "MMSYSERR_INVALHANDLE",
     "The device handle is not that of an open device."},
    {MMRESULT::MMSYSERR_NODRIVER, "MMSYSERR_NODRIVER", "The sound system is not available."},
    {MMRESULT::MMSYSERR_NOMEM, "MMSYSERR_NOMEM", "Not enough memory for the sound input."},
    {MMRESULT::MMSYSERR_BADERRNUM, "MMSYSERR_BADERRNUM", "The error code is not known."},
    {MMRESULT::MMSYSERR_INVALFLAG, "MMSYSERR_INVALFLAG", "An invalid flag was passed to the sound input."},
    {MMRESULT::MMSYSERR_INVALPARAM, "MMSYSERR_INVALPARAM",
     "An invalid parameter was passed to the sound input."},
    {MMRESULT::WAVERR_BADFORMAT, "WAVERR_BADFORMAT", "The sound input cannot record in this format."},
    {MMRESULT::WAVERR_STILLPLAYING, "WAVERR_STILLPLAYING", "The buffer is still queued with the device."},
    {MMRESULT::WAVERR_UNPREPARED, "WAVERR_UNPREPARED", "The buffer header has not been prepared."},
};

// Linear scan. It returns null when the code is not listed, and both callers treat null as an
// unknown code.
const ResultInfo* Find(MMRESULT result) {
  const auto* it = std::find_if(std::begin(Results), std::end(Results),
                                [result](const ResultInfo& info) { return info.Result == result; });
  return it == std::end(Results) ? nullptr : it;
}

}  // namespace

std::string_view ToString(MMRESULT result) {
  const ResultInfo* info = Find(result);
  return info != nullptr ? info->Name : "unknown";
}

MMRESULT waveInGetErrorTextA(MMRESULT result, char* text, uint32_t size) {
  // Nothing is written here, because a zero size leaves no room even for the terminator.
  if (text == nullptr || size == 0) return MMRESULT::MMSYSERR_INVALPARAM;
  const ResultInfo* info = Find(result);
  // Room for the generic text and a 10-digit code; no allocation, this may run on any thread.
  char generic[64] = "Unknown sound input error ";
  std::string_view message;
  if (info != nullptr) {
    message = info->Text;
  } else {
    // For example, an unlisted code 42 gets "42" written after the prefix and then '.', giving
    // "Unknown sound input error 42.". The end limit holds one byte back, so the '.' still fits
    // after the longest number.
    const size_t prefix = std::strlen(generic);
    const auto end =
        std::to_chars(generic + prefix, generic + sizeof generic - 1, static_cast<uint32_t>(result));
    *end.ptr = '.';
    message = std::string_view(generic, static_cast<size_t>(end.ptr + 1 - generic));
  }
  // Cuts the message to fit: a size of 8 copies the first 7 characters and puts the terminator at
  // index 7.
  const size_t count = std::min<size_t>(message.size(), size - 1);
  std::memcpy(text, message.data(), count);
  text[count] = '\0';
  // For an unknown code the buffer still holds the generic text, but the call reports
  // MMSYSERR_BADERRNUM.
  return info != nullptr ? MMRESULT::MMSYSERR_NOERROR : MMRESULT::MMSYSERR_BADERRNUM;
}

}  // namespace Tavric
