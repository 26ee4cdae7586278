#include "cli/RemoteGlue.h"

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/MeasureFile.h"
#include "cli/SoundSeconds.h"

namespace Tavric {

namespace {

constexpr double MinGate = 0.1, MaxGate = 100;  // seconds, as --gate

MeasurementOffer Offer(const CountOptions& options) {
  MeasurementOffer offer;
  offer.Functions = {ScpiFunction::Frequency, ScpiFunction::Period};
  offer.GateMin = MinGate;
  offer.GateMax = MaxGate;
  offer.GateDefault = options.GateSeconds;
  return offer;
}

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
  reading.Valid = gate.Valid && gate.Frequency > 0;
  reading.Doubtful = !gate.Warnings.Empty();
  reading.AfterGap = gate.Warnings.Has(Warning::Gap);
  reading.GateEnd = SteadySeconds();
  if (Settings.Function == ScpiFunction::Period && reading.Valid) {
    reading.Value = 1 / gate.Frequency;
    reading.Uncertainty = gate.Uncertainty / (gate.Frequency * gate.Frequency);
  } else {
    reading.Value = gate.Frequency;
    reading.Uncertainty = gate.Uncertainty;
  }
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

void ScpiCounter::Feed(std::span<const int16_t> samples, double rate) {
  const MeasurementSettings now = Wanted.Now();
  if (!Analyser || rate != Rate || !(now == Push.Settings)) {
    CountOptions options = Options;
    options.Method = Options.Method == Method::Gate ? Method::Auto : Options.Method;
    options.GateSeconds = now.GateSeconds;
    Analyser.emplace(MeasureSettings(options, rate));
    Push.Settings = now;
    Rate = rate;
    Fed = 0;
  }
  Wide.assign(samples.begin(), samples.end());
  Analyser->Feed(Wide, Fed, Push);
  Fed += static_cast<int64_t>(samples.size());
}

int ServeScpiFiles(const CountOptions& options) {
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
    const std::unique_ptr<SoundSeconds> seconds =
        sound.Error.empty() ? SecondsOf(sound, options.Channel) : nullptr;
    if (!seconds) {
      std::fprintf(stderr, "tavric-count: %s: %s\n", path.c_str(), sound.Error.c_str());
      status = 2;
      continue;
    }
    // A tenth of a second at a time, at the pace it was recorded.
    std::vector<int16_t> second(static_cast<size_t>(sound.SampleRate));
    const size_t step = std::max<size_t>(second.size() / 10, 1);
    const auto start = Clock::now();
    int64_t fed = 0;
    counter.Gap();
    for (int64_t index = 0; !Stop; ++index) {
      const size_t frames = seconds->Read(index, second);
      for (size_t from = 0; from < frames && !Stop; from += step) {
        const size_t count = std::min(step, frames - from);
        counter.Feed(std::span(second).subspan(from, count), sound.SampleRate);
        fed += static_cast<int64_t>(count);
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(fed) / sound.SampleRate)));
      }
      if (frames < second.size()) break;
    }
  }
  counter.End();
  while (!Stop && counter.Clients() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return status;
}

}  // namespace Tavric
