/*
 * Cuts the incoming streams into fixed-length gates and measures each finished gate with the
 * chosen counter function. Feed appends samples to each channel's Gate buffer and calls FinishGate
 * whenever a gate fills. FinishGate takes each channel's extremes, then calls Measure, which runs
 * FindEdges for the edge-based functions and the sine fit for ratio and phase. Each channel keeps
 * a few samples from the previous gate so that edges near a gate's start can still be timed. A
 * break in sample numbering drops the partial gate, restarts every tracker and meter, and marks
 * the next reading with a Gap warning.
 */
#include "highres/functions/FunctionAnalyser.h"

#include <algorithm>
#include <cmath>

#include "highres/functions/ChannelRatio.h"
#include "highres/functions/PulseWidths.h"
#include "highres/functions/TopBand.h"

namespace Tavric {

namespace {

int64_t GateLength(const FunctionSettings& settings) {
  // Never shorter than 16 samples; for example, 1 s at 44100 Hz gives 44100.
  return std::max<int64_t>(16, std::llround(settings.GateSeconds * settings.SampleRate));
}

bool Fits(CounterFunction function) {
  // Only these two functions create a Fitter; for every other function it stays null.
  return function == CounterFunction::Ratio || function == CounterFunction::Phase;
}

// The samples before a gate kept to time its first edges: what an edge reads each side of its
// crossing (the reconstruction, the top band), twice, and a few more.
constexpr size_t Context = 2 * (TopBandReach + 4);

}  // namespace

// Commit drops edges once the tracker's reserved capacity is full, so no allocation happens.
FunctionAnalyser::Channel::Channel(size_t samples) : Edges(samples / 2 + 4) {
  // The extra room for the kept Context samples means inserting a full gate never reallocates.
  Gate.reserve(samples + Context);
}

void FunctionAnalyser::Channel::NextGate(bool keep) {
  Kept = keep ? std::min(Context, Gate.size()) : 0;
  // Moves the last Kept samples to the front; with keep false the buffer is emptied.
  std::copy(Gate.end() - static_cast<std::ptrdiff_t>(Kept), Gate.end(), Gate.begin());
  Gate.resize(Kept);
}

FunctionAnalyser::FunctionAnalyser(const FunctionSettings& settings)
    : Settings(settings),
      Samples(GateLength(settings)),
      TwoChannels(UsesTwoChannels(settings.Function)),
      A(static_cast<size_t>(Samples)),
      B(TwoChannels ? static_cast<size_t>(Samples) : 0),
      Fitter(Fits(settings.Function) ? std::make_unique<SineFit>(static_cast<size_t>(Samples)) : nullptr),
      Noise(static_cast<size_t>(Samples)),
      Interval(static_cast<size_t>(Samples) / 2 + 4) {}

void FunctionAnalyser::Feed(std::span<const double> a, std::span<const double> b, int64_t first,
                            FunctionSink& sink) {
  if (!Started || first != NextSample) {
    // The first gate is never flagged as a gap, and Origin is set only once, so reading start
    // times stay on one time base across gaps.
    if (Started) AfterGap = true;
    if (!Started) Origin = first;
    Started = true;
    GateStart = first;
    Filled = 0;
    A.NextGate(false);
    B.NextGate(false);
    A.Edges.Restart();
    B.Edges.Restart();
    Phase.Restart();
    Interval.Restart();
  }
  NextSample = first + static_cast<int64_t>(a.size());
  size_t at = 0;
  while (at < a.size()) {
    // The buffer is split at gate boundaries. For example, with 100 samples missing from the gate
    // and 512 supplied, 100 finish the gate and the other 412 start the next one.
    const size_t take = std::min(a.size() - at, static_cast<size_t>(Samples - Filled));
    A.Gate.insert(A.Gate.end(), a.begin() + static_cast<std::ptrdiff_t>(at),
                  a.begin() + static_cast<std::ptrdiff_t>(at + take));
    // If B is absent or its length differs from A's, B's gate stays empty, and FinishGate then
    // flags the reading Silent.
    if (TwoChannels && b.size() == a.size())
      B.Gate.insert(B.Gate.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                    b.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
    Filled += static_cast<int64_t>(take);
    if (Filled == Samples) {
      FinishGate(sink);
      GateStart += Samples;
      Filled = 0;
      A.NextGate(true);
      B.NextGate(true);
    }
  }
}

void FunctionAnalyser::FindEdges(Channel& channel) {
  // Uses Min and Max, which FinishGate sets before calling Measure.
  const double level =
      Settings.LevelFraction ? channel.Min + *Settings.LevelFraction * (channel.Max - channel.Min) : 0;
  channel.Edges.SetBand(level, Settings.TriggerLevel);
  channel.Edges.Process(channel.ThisGate(), GateStart);
  // Counting needs no times.
  if (Settings.Function == CounterFunction::Totalize) {
    channel.Edges.GiveAll();
    return;
  }
  // Timing reads the whole buffer, including the kept samples, so edges that waited at the end of
  // the last gate are timed now.
  channel.Edges.Time(channel.Gate, GateStart - static_cast<int64_t>(channel.Kept));
  // The noise against the waveform a period later; the period from the rising edges.
  const Edge* first = nullptr;
  const Edge* last = nullptr;
  int64_t rises = 0;
  for (const Edge& edge : channel.Edges.Edges()) {
    if (!edge.Rising) continue;
    if (first == nullptr) first = &edge;
    last = &edge;
    ++rises;
  }
  channel.Noise = 0;
  if (rises >= 2) {
    // The mean spacing of rising edges: rises at 10, 110 and 210 give (210 − 10) / 2 = 100
    // samples.
    const double period = (last->Time - first->Time) / static_cast<double>(rises - 1);
    channel.Noise = Noise.Estimate(channel.ThisGate(), period).value_or(0);
  }
}

double FunctionAnalyser::LevelSd(const Channel& channel) const {
  // A level from the extremes carries their noise: they stand out of it by a few times its rms,
  // by more on the side with more samples, so the two differ by about one rms.
  return Settings.LevelFraction ? channel.Noise : 0;
}

FunctionReading FunctionAnalyser::Measure() {
  // The calibration factor converts card samples to calibrated seconds.
  const double secondsPerSample = 1 / (Settings.SampleRate * Settings.CalibrationFactor);
  switch (Settings.Function) {
    case CounterFunction::Duty:
    case CounterFunction::WidthPositive:
    case CounterFunction::WidthNegative:
      FindEdges(A);
      return MeasurePulses(A.Edges.Edges(), A.Noise, {Settings.Function, secondsPerSample, LevelSd(A)});
    case CounterFunction::Totalize:
      FindEdges(A);
      return Total.Add(A.Edges.Edges());
    case CounterFunction::Interval:
      FindEdges(A);
      FindEdges(B);
      return Interval.Measure({A.Edges.Edges(), A.Noise, LevelSd(A)}, {B.Edges.Edges(), B.Noise, LevelSd(B)},
                              secondsPerSample);
    case CounterFunction::Ratio:
      return MeasureRatio(Fitter->Fit(A.ThisGate()), Fitter->Fit(B.ThisGate()));
    case CounterFunction::Phase: {
      const SineFitResult fitA = Fitter->Fit(A.ThisGate());
      const SineFitResult fitB = Fitter->Fit(B.ThisGate());
      return Phase.Measure(A.ThisGate(), B.ThisGate(), fitA, fitB, secondsPerSample);
    }
    case CounterFunction::Frequency:
    case CounterFunction::Period:
      // These functions return a default reading, which is not Valid.
      break;
  }
  return {};
}

void FunctionAnalyser::FinishGate(FunctionSink& sink) {
  bool silent = false;
  WarningSet warnings;
  for (Channel* channel : {&A, &B}) {
    if (channel == &B && !TwoChannels) continue;
    const std::span<const double> samples = channel->ThisGate();
    if (samples.empty()) {  // fed no samples of B
      silent = true;
      continue;
    }
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    channel->Min = *low;
    channel->Max = *high;
    // For example, with TriggerLevel 100, a peak-to-peak of 200 or less is treated as silent.
    if (channel->Max - channel->Min <= 2 * Settings.TriggerLevel) silent = true;
    GateSignal signal;
    signal.Min = channel->Min;
    signal.Max = channel->Max;
    if (Clipped(signal)) warnings.Add(Warning::Clipped);
  }
  FunctionReading reading = Measure();
  // Runs after Measure. It forgets only the edges already given, so edges still waiting carry over
  // to the next gate.
  A.Edges.ClearEdges();
  B.Edges.ClearEdges();
  if (silent) {
    reading.Flags.Add(FunctionFlag::Silent);
    // A totalizer's count stays valid even when no edges arrive.
    if (Settings.Function != CounterFunction::Totalize) reading.Valid = false;
  }
  if (AfterGap) warnings.Add(Warning::Gap);
  AfterGap = false;
  reading.Warnings = warnings;
  reading.Index = GateIndex++;
  // Measured in uncalibrated seconds from the stream's first sample.
  reading.Start = static_cast<double>(GateStart - Origin) / Settings.SampleRate;
  sink.Add(reading);
}

}  // namespace Tavric
