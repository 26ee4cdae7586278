// The fit and reciprocal analysis of one 1 s buffer (44100 samples of a 1 kHz tone at -6 dBFS
// with noise 40 dB below it) beside the gate counter's analysis of the same buffer; prints the
// ratios of the times measured in this run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "RatioReporter.h"
#include "highres/GateAnalyser.h"
#include "measurement/MeasurementStep.h"

namespace {

std::vector<int16_t> NoisyTone() {
  std::mt19937 generator(1);
  std::normal_distribution<double> noise(0, 16384 / std::sqrt(2e4));
  std::vector<int16_t> samples(Tavric::DefaultSampleRate);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double clean = 16384 * std::sin(2 * std::numbers::pi * 1000.123 * static_cast<double>(i) / 44100);
    samples[i] = static_cast<int16_t>(std::lround(clean + noise(generator)));
  }
  return samples;
}

struct Discard : Tavric::ReadingSink {
  void Add(const Tavric::GateReading& reading) override { benchmark::DoNotOptimize(reading.Frequency); }
};

void BM_GateCounter(benchmark::State& benchState) {
  const auto samples = NoisyTone();
  Tavric::MeasurementState state;
  Tavric::AveragingState averaging;
  for (auto _ : benchState) {
    Tavric::BufferResult result = Tavric::AnalyseBuffer(reinterpret_cast<const std::byte*>(samples.data()),
                                                        1000, state, averaging, '.');
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_GateCounter)->Unit(benchmark::kMicrosecond);

// One buffer as the caller hands it over: 16-bit samples widened, then fed as the next second.
void Analyse(benchmark::State& benchState, Tavric::Method method) {
  const auto samples = NoisyTone();
  Tavric::GateSettings settings;
  settings.Method = method;
  Tavric::GateAnalyser analyser(settings);
  std::vector<double> wide(samples.size());
  Discard sink;
  int64_t first = 0;
  for (auto _ : benchState) {
    std::copy(samples.begin(), samples.end(), wide.begin());
    analyser.Feed(wide, first, sink);
    first += static_cast<int64_t>(wide.size());
  }
}

void BM_Fit(benchmark::State& state) {
  Analyse(state, Tavric::Method::Fit);
}
BENCHMARK(BM_Fit)->Unit(benchmark::kMicrosecond);

void BM_Reciprocal(benchmark::State& state) {
  Analyse(state, Tavric::Method::Reciprocal);
}
BENCHMARK(BM_Reciprocal)->Unit(benchmark::kMicrosecond);

void BM_Auto(benchmark::State& state) {
  Analyse(state, Tavric::Method::Auto);
}
BENCHMARK(BM_Auto)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Tavric::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double gate = reporter.Median("BM_GateCounter");
  if (gate > 0) {
    for (const char* name : {"BM_Fit", "BM_Reciprocal", "BM_Auto"}) {
      const double time = reporter.Median(name);
      // GetAdjustedCPUTime is in the benchmark's unit, microseconds here.
      if (time > 0)
        std::printf("%-14s %8.1f us per 1 s buffer, %6.1f x the gate counter\n", name + 3, time, time / gate);
    }
  }
  benchmark::Shutdown();
  return 0;
}
