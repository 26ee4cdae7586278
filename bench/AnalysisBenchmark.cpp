// The whole per-buffer analysis of one second of a 1 kHz sine beside a memcpy of the same
// 88200 bytes; prints the ratio of the two times measured in this run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "RatioReporter.h"
#include "measurement/MeasurementStep.h"

namespace {

std::vector<int16_t> OneSecondSine() {
  std::vector<int16_t> samples(Tavric::DefaultSampleRate);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<int16_t>(std::lround(10000 * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0)));
  }
  return samples;
}

void BM_AnalyseBuffer(benchmark::State& benchState) {
  const auto samples = OneSecondSine();
  const auto* data = reinterpret_cast<const std::byte*>(samples.data());
  Tavric::MeasurementState state;
  const auto scratch = std::make_unique<Tavric::AnalysisScratch>();
  Tavric::AveragingState averaging;
  averaging.AverageSpan = Tavric::AveragingOn;
  for (auto _ : benchState) {
    Tavric::BufferResult result = Tavric::AnalyseBuffer(data, 1000, state, *scratch, averaging, '.');
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_AnalyseBuffer);

void BM_Memcpy(benchmark::State& benchState) {
  const auto samples = OneSecondSine();
  std::vector<int16_t> copy(samples.size());
  for (auto _ : benchState) {
    std::memcpy(copy.data(), samples.data(), samples.size() * sizeof(int16_t));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Tavric::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double analyse = reporter.Median("BM_AnalyseBuffer");
  const double copy = reporter.Median("BM_Memcpy");
  if (analyse > 0 && copy > 0) {
    std::printf("analysis / memcpy of 88200 bytes (CPU time, median): %.2f\n", analyse / copy);
  }
  benchmark::Shutdown();
  return 0;
}
