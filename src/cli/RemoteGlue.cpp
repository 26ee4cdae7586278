/*
 * Serves counter readings over SCPI, taken from sound files played back at the pace they were
 * recorded. ScpiCounter keeps the function and gate that were asked for in Wanted, stored by Apply
 * and read back by Now. Each Feed compares them and the sample rate with the settings it last
 * built for, and on any change rebuilds the engine that function needs. Pusher turns each finished
 * gate into an ScpiReading tagged with those settings and pushes it to the server. ServeScpiFiles
 * listens, feeds every file in tenth-second steps, then ends and keeps serving while clients stay
 * connected.
 */
#include "cli/RemoteGlue.h"

#include <sndfile.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/FunctionCount.h"
#include "cli/MeasureFile.h"
#include "cli/SoundFile.h"

namespace Tavric {

namespace {

constexpr double MinGate = 0.1, MaxGate = 100;  // seconds, as --gate

// Every function in AllFunctions is offered, with gates between MinGate and MaxGate and a default
// of --gate.
MeasurementOffer Offer(const CountOptions& options) {
  MeasurementOffer offer;
  for (const ScpiFunction function : AllFunctions) offer.Functions.Add(function);
  offer.GateMin = MinGate;
  offer.GateMax = MaxGate;
  offer.GateDefault = options.GateSeconds;
  return offer;
}

CounterFunction CounterFunctionOf(ScpiFunction function) {
  switch (function) {
    case ScpiFunction::Frequency:
      return CounterFunction::Frequency;
    case ScpiFunction::Period:
      return CounterFunction::Period;
    case ScpiFunction::FrequencyRatio:
      return CounterFunction::Ratio;
    case ScpiFunction::Phase:
      return CounterFunction::Phase;
    case ScpiFunction::DutyCycle:
      return CounterFunction::Duty;
    case ScpiFunction::PositiveWidth:
      return CounterFunction::WidthPositive;
    case ScpiFunction::NegativeWidth:
      return CounterFunction::WidthNegative;
    case ScpiFunction::TimeInterval:
      return CounterFunction::Interval;
    case ScpiFunction::Totalize:
      return CounterFunction::Totalize;
  }
  // Reached only by a value outside the listed enumerators, which falls back to frequency.
  return CounterFunction::Frequency;
}

// Why a function of two channels cannot be measured from one; texts that live as long as the
// program, as the server's readings want.
std::string_view OneChannelRefusal(ScpiFunction function) {
  // Every function other than ratio and phase gets the TINT text.
  switch (function) {
    case ScpiFunction::FrequencyRatio:
      return "FREQ:RAT needs two channels; the source has one";
    case ScpiFunction::Phase:
      return "PHAS needs two channels; the source has one";
    default:
      return "TINT needs two channels; the source has one";
  }
}

// Frequency and period go through the gate estimators (Analyser); every other function goes
// through the function counter.
bool ByEstimators(CounterFunction function) {
  return function == CounterFunction::Frequency || function == CounterFunction::Period;
}

// Set only by the signal handler; both loops in ServeScpiFiles check it.
std::atomic<bool> Stop{false};

extern "C" void OnStopSignal(int) {
  Stop = true;
}

}  // namespace

void ScpiCounter::Asked::Apply(const MeasurementSettings& settings) {
  Function = settings.Function;
  GateSeconds = settings.GateSeconds;
}

MeasurementSettings ScpiCounter::Asked::Now() const {
  return {Function.load(), GateSeconds.load()};
}

void ScpiCounter::Pusher::Add(const GateReading& gate) {
  ScpiReading reading;
  reading.Settings = Settings;
  // A reading counts as valid only when its frequency is positive, which also keeps the period's 1
  // / f finite.
  reading.Valid = gate.Valid && gate.Frequency > 0;
  reading.Doubtful = !gate.Warnings.Empty();
  reading.AfterGap = gate.Warnings.Has(Warning::Gap);
  reading.GateEnd = SteadySeconds();
  // The period and its uncertainty follow from the frequency: for f = 1000 Hz and u = 0.01 Hz, the
  // value is 0.001 s and the uncertainty is 0.01 / 1000² = 1e-8 s.
  if (Settings.Function == ScpiFunction::Period && reading.Valid) {
    reading.Value = 1 / gate.Frequency;
    reading.Uncertainty = gate.Uncertainty / (gate.Frequency * gate.Frequency);
  } else {
    reading.Value = gate.Frequency;
    reading.Uncertainty = gate.Uncertainty;
  }
  Server->Push(reading);
}

void ScpiCounter::Pusher::Add(const FunctionReading& gate) {
  ScpiReading reading;
  reading.Settings = Settings;
  reading.Valid = gate.Valid;
  reading.Value = gate.Value;
  reading.Uncertainty = gate.Uncertainty;
  // A function reading is doubtful if it carries either flags or warnings.
  reading.Doubtful = !gate.Flags.Empty() || !gate.Warnings.Empty();
  reading.AfterGap = gate.Warnings.Has(Warning::Gap);
  reading.GateEnd = SteadySeconds();
  Server->Push(reading);
}

ScpiCounter::ScpiCounter(const CountOptions& options)
    : Options(options), Server("tavric-count", Offer(options), Wanted) {
  Wanted.GateSeconds = options.GateSeconds;
  Push.Server = &Server;
}

std::string ScpiCounter::Listen() {
  const auto address = ParseListenAddress(Options.Scpi.value_or(""));
  if (!address) return "--scpi must be PORT or ADDR:PORT with an IPv4 address";
  return Server.Listen(*address);
}

void ScpiCounter::Restart(const MeasurementSettings& now, double rate) {
  CountOptions options = Options;
  options.Method = Options.Method == Method::Gate ? Method::Auto : Options.Method;
  options.GateSeconds = now.GateSeconds;
  options.Function = CounterFunctionOf(now.Function);
  // Afterwards only one of Analyser and Functions exists. Fed restarts at 0, so the new engine
  // numbers its frames from zero.
  Analyser.reset();
  Functions.reset();
  if (ByEstimators(options.Function))
    Analyser.emplace(MeasureSettings(options, rate));
  else
    Functions.emplace(FunctionSettingsOf(options, rate));
  Push.Settings = now;
  Rate = rate;
  Fed = 0;
}

void ScpiCounter::Feed(std::span<const double> a, std::span<const double> b, double rate) {
  const MeasurementSettings now = Wanted.Now();
  const CounterFunction function = CounterFunctionOf(now.Function);
  // The engine is rebuilt when the one the function needs is missing, when the rate has changed,
  // or when the settings differ from those the readings are tagged with.
  if ((ByEstimators(function) ? !Analyser : !Functions) || rate != Rate || !(now == Push.Settings))
    Restart(now, rate);
  // A two-channel function without channel B pushes one refused reading per call and analyses
  // nothing, but Fed still advances.
  if (UsesTwoChannels(function) && b.empty()) {
    ScpiReading refused;
    refused.Settings = now;
    refused.Valid = false;
    refused.GateEnd = SteadySeconds();
    refused.Refused = OneChannelRefusal(now.Function);
    Server.Push(refused);
  } else if (Analyser) {
    Analyser->Feed(a, Fed, Push);
  } else {
    Functions->Feed(a, UsesTwoChannels(function) ? b : std::span<const double>(), Fed, Push);
  }
  Fed += static_cast<int64_t>(a.size());
}

// Copies the 16-bit samples into the reused Wide buffer as doubles. With no channel B, any
// two-channel function is refused.
void ScpiCounter::Feed(std::span<const int16_t> samples, double rate) {
  Wide.assign(samples.begin(), samples.end());
  Feed(Wide, {}, rate);
}

int ServeScpiFiles(const CountOptions& options) {
  // The handler only sets Stop, so the loops below end at their next check.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  ScpiCounter counter(options);
  if (const std::string error = counter.Listen(); !error.empty()) {
    std::fprintf(stderr, "tavric-count: %s\n", error.c_str());
    return 2;
  }
  std::fprintf(stderr, "tavric-count: serving SCPI on port %u\n", static_cast<unsigned>(counter.Port()));
  int status = 0;
  using Clock = std::chrono::steady_clock;
  for (const std::string& path : options.Files) {
    const SoundFile sound = OpenSoundFile(path, options.Channel);
    if (!sound.Error.empty()) {
      std::fprintf(stderr, "tavric-count: %s: %s\n", path.c_str(), sound.Error.c_str());
      status = 2;
      continue;
    }
    // Channel A is the one --channel names, B the other of the first two. A tenth of a second
    // at a time, at the pace it was recorded; libsndfile scales every format to full scale 1.0.
    const auto channels = static_cast<size_t>(sound.Channels);
    const auto channelA = static_cast<size_t>(options.Channel - 1);
    const size_t channelB = channelA == 0 ? 1 : 0;
    // A step is a tenth of a second of frames, and at least one frame: 48000 Hz gives 4800, while
    // 5 Hz gives 1.
    const size_t step = std::max<size_t>(static_cast<size_t>(sound.SampleRate) / 10, 1);
    std::vector<double> frames(step * channels), a(step), b(channels > 1 ? step : 0);
    const auto start = Clock::now();
    int64_t fed = 0;
    counter.Gap();
    while (!Stop) {
      const sf_count_t got = sf_readf_double(sound.File.get(), frames.data(), static_cast<sf_count_t>(step));
      if (got <= 0) break;
      const auto count = static_cast<size_t>(got);
      for (size_t k = 0; k < count; ++k) {
        a[k] = frames[k * channels + channelA] * FullScale;
        if (!b.empty()) b[k] = frames[k * channels + channelB] * FullScale;
      }
      // A mono file hands over an empty channel B.
      counter.Feed(std::span(a).first(count), std::span(b).first(b.empty() ? 0 : count), sound.SampleRate);
      fed += got;
      // Sleeps until the time since start matches the frames fed so far, so playback keeps real
      // time without drift building up. For example, after 48000 frames at 48000 Hz it waits until
      // one second after start.
      std::this_thread::sleep_until(
          start + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(static_cast<double>(fed) / sound.SampleRate)));
    }
    // A read error marks the file as failed, and the remaining files are still served.
    if (const auto error = ReadError(sound)) {
      std::fprintf(stderr, "tavric-count: %s: cannot read it: %s\n", path.c_str(), error->c_str());
      status = 2;
    }
  }
  // After the last file, the server keeps running and polls every 100 ms until no client is
  // connected or a signal arrives.
  counter.End();
  while (!Stop && counter.Clients() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return status;
}

}  // namespace Tavric
