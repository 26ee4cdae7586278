#include "ui/ReferenceChannel.h"

#include <algorithm>

#include "highres/ReadingText.h"
#include "highres/ReferencePipeline.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

// The window counts its signal with the gate counter, one gate a second.
GateSettings WindowReference(int32_t sampleRate) {
  GateSettings signal;
  signal.Method = Method::Gate;
  signal.SampleRate = sampleRate;
  signal.GateSeconds = 1;
  return ReferenceSettings(signal);
}

}  // namespace

ReferenceChannel::ReferenceChannel(double nominalHz, uint16_t signalChannel, int32_t sampleRate)
    : Nominal(nominalHz), SignalIndex(signalChannel == 0 ? 0 : 1), Analyser(WindowReference(sampleRate)) {
  const auto second = static_cast<size_t>(sampleRate);
  SignalSamples.reserve(second);
  ReferenceValues.reserve(second);
}

void ReferenceChannel::Split(const WAVEHDR& stereo, int32_t triggerLevel) {
  const auto* frames = reinterpret_cast<const int16_t*>(stereo.lpData);
  const size_t count =
      std::min<size_t>(stereo.dwBytesRecorded / (2 * sizeof(int16_t)), SignalSamples.capacity());
  SignalSamples.resize(count);
  ReferenceValues.resize(count);
  for (size_t i = 0; i < count; ++i) {
    SignalSamples[i] = frames[2 * i + SignalIndex];
    ReferenceValues[i] = frames[2 * i + 1 - SignalIndex];
  }
  SignalHeader = stereo;
  SignalHeader.lpData = reinterpret_cast<std::byte*>(SignalSamples.data());
  SignalHeader.dwBufferLength = SignalHeader.dwBytesRecorded = static_cast<uint32_t>(count * sizeof(int16_t));
  SignalHeader.lpNext = nullptr;

  // Lost frames leave a gap the analyser does not bridge.
  NextFrame += stereo.dwFramesLost;
  LastStatus = Status::NoReading;
  LastClock = {};
  Analyser.SetTriggerLevel(triggerLevel);
  Analyser.Feed(ReferenceValues, NextFrame, *this);
  NextFrame += static_cast<int64_t>(count);
}

void ReferenceChannel::Add(const GateReading& reading) {
  const ClockScale clock = ToneClockScale(reading, Nominal);
  LastHz = reading.Frequency;
  if (!clock.Valid) {
    LastStatus = Status::NoReading;
  } else if (!Plausible(clock)) {
    LastStatus = Status::OffNominal;
  } else {
    LastStatus = Status::Measured;
    LastClock = clock;
  }
}

std::string ReferenceChannel::Summary(char decimalSeparator) const {
  std::string text = FormatGeneral(Nominal, decimalSeparator) + " Hz";
  switch (LastStatus) {
    case Status::Waiting:
      break;
    case Status::Measured:
      text += ", clock " + FixedText(LastClock.ErrorPpm(), 2, decimalSeparator) + " ppm";
      break;
    case Status::NoReading:
      text += ", no reference found: readings not corrected";
      break;
    case Status::OffNominal:
      text += ", reads " + FixedText(LastHz, 2, decimalSeparator) + " Hz: readings not corrected";
      break;
  }
  return text;
}

}  // namespace Tavric
