/*
 * Feeds each two-channel capture buffer to a pipeline that measures a reference tone and keeps the
 * other channel as the signal, then presents the signal samples as a capture header for the usual
 * analysis. Split must run before that header is read; Summary turns the latest reference reading
 * into menu text.
 */
#include "ui/ReferenceChannel.h"

#include "highres/ReadingText.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

// The window counts its signal with the gate counter, one gate a second.
GateSettings WindowSignal(int32_t sampleRate) {
  GateSettings signal;
  signal.Method = Method::Gate;
  signal.SampleRate = sampleRate;
  signal.GateSeconds = 1;
  return signal;
}

}  // namespace

// Any signal channel other than 0 is taken as the second.
ReferenceChannel::ReferenceChannel(double nominalHz, uint16_t signalChannel, int32_t sampleRate)
    : Nominal(nominalHz),
      Pipeline(ReferenceSource::Tone(nominalHz), WindowSignal(sampleRate), 2, signalChannel == 0 ? 0 : 1,
               static_cast<size_t>(sampleRate)) {}

void ReferenceChannel::Split(const WAVEHDR& stereo, int32_t triggerLevel) {
  // Lost frames leave a gap the reference's analyser does not bridge.
  NextFrame += stereo.dwFramesLost;
  Pipeline.Clock().SetTriggerLevel(triggerLevel);
  // The returned count serves both to advance the frame number and as the signal's sample count.
  const size_t count = Pipeline.Feed(
      std::span(reinterpret_cast<const int16_t*>(stereo.lpData), stereo.dwBytesRecorded / sizeof(int16_t)),
      NextFrame);
  NextFrame += static_cast<int64_t>(count);
  SignalHeader = stereo;
  // The header's samples are read, never written.
  SignalHeader.lpData = reinterpret_cast<std::byte*>(const_cast<int16_t*>(Pipeline.SignalShorts().data()));
  // Length and recorded bytes match, so the whole-buffer check in BufferFull lets the signal
  // through.
  SignalHeader.dwBufferLength = SignalHeader.dwBytesRecorded = static_cast<uint32_t>(count * sizeof(int16_t));
  SignalHeader.lpNext = nullptr;
}

std::string ReferenceChannel::Summary(char decimalSeparator) const {
  // The nominal frequency always leads; a Waiting reference adds nothing to it.
  std::string text = FormatGeneral(Nominal, decimalSeparator) + " Hz";
  const ReferenceReading last = Last();
  switch (last.Status) {
    case ReferenceStatus::Waiting:
      break;
    case ReferenceStatus::Measured:
      text += ", clock " + FixedText(last.Clock.ErrorPpm(), 2, decimalSeparator) + " ppm";
      break;
    case ReferenceStatus::NoReading:
      text += ", no reference found: readings not corrected";
      break;
    case ReferenceStatus::OffNominal:
      text += ", reads " + FixedText(last.ReadHz, 2, decimalSeparator) + " Hz: readings not corrected";
      break;
  }
  return text;
}

}  // namespace Tavric
