// The whole per-buffer analysis of one second of a 1 kHz sine (count, extremes, frequency,
// history, reading) beside a memcpy of the same 88200 bytes, for every version of the counting
// kernel this processor runs; prints the ratios of the times measured in this run. On a shared
// machine, --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true steadies them.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "RatioReporter.h"
#include "measurement/MeasurementStep.h"
#include "measurement/SampleKernels.h"

namespace {

// A capture buffer: 64-byte aligned, with room to start it 16 bytes in, where a plain heap
// block would start.
struct alignas(64) SecondBuffer {
  std::array<int16_t, Tavric::DefaultSampleRate + 32> Samples{};
};

constexpr size_t HeapOffset = 8;  // samples: 16 bytes

std::unique_ptr<SecondBuffer> OneSecondSine(size_t offset) {
  auto buffer = std::make_unique<SecondBuffer>();
  for (size_t i = 0; i < Tavric::DefaultSampleRate; ++i) {
    buffer->Samples[offset + i] =
        static_cast<int16_t>(std::lround(10000 * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0)));
  }
  return buffer;
}

const std::byte* Bytes(const SecondBuffer& buffer, size_t offset) {
  return reinterpret_cast<const std::byte*>(buffer.Samples.data() + offset);
}

// The program's own path: the kernel chosen at start-up. Argument: the offset in samples.
void BM_AnalyseBuffer(benchmark::State& benchState) {
  const auto offset = static_cast<size_t>(benchState.range(0));
  const auto buffer = OneSecondSine(offset);
  Tavric::MeasurementState state;
  Tavric::AveragingState averaging;
  averaging.AverageSpan = Tavric::AveragingOn;
  for (auto _ : benchState) {
    Tavric::BufferResult result = Tavric::AnalyseBuffer(Bytes(*buffer, offset), 1000, state, averaging, '.');
    benchmark::DoNotOptimize(result);
  }
  benchState.SetLabel(Tavric::SampleKernels::Fastest().Name);
}
BENCHMARK(BM_AnalyseBuffer)->Arg(0)->Arg(HeapOffset);

// A quiet input: every sample inside the band, so the count looks for the first exit through
// the whole second.
void BM_AnalyseQuietBuffer(benchmark::State& benchState) {
  auto buffer = std::make_unique<SecondBuffer>();
  for (size_t i = 0; i < Tavric::DefaultSampleRate; ++i) buffer->Samples[i] = static_cast<int16_t>(i % 7);
  Tavric::MeasurementState state;
  Tavric::AveragingState averaging;
  for (auto _ : benchState) {
    Tavric::BufferResult result = Tavric::AnalyseBuffer(Bytes(*buffer, 0), 1000, state, averaging, '.');
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_AnalyseQuietBuffer);

// The same steps through each version of the kernel. Argument: its place in Supported().
void BM_AnalyseWithKernel(benchmark::State& benchState) {
  const auto& kernel = Tavric::SampleKernels::Supported()[static_cast<size_t>(benchState.range(0))];
  const auto buffer = OneSecondSine(0);
  Tavric::MeasurementState state;
  Tavric::AveragingState averaging;
  averaging.AverageSpan = Tavric::AveragingOn;
  for (auto _ : benchState) {
    const Tavric::SampleCount count =
        kernel.Count(Bytes(*buffer, 0), Tavric::DefaultSampleRate, {-1000, 1000});
    Tavric::BufferResult result = Tavric::ResultOfCount(count, state, averaging, '.');
    benchmark::DoNotOptimize(result);
  }
  benchState.SetLabel(kernel.Name);
}
BENCHMARK(BM_AnalyseWithKernel)
    ->DenseRange(0, static_cast<int>(Tavric::SampleKernels::Supported().size()) - 1);

// The steps after the count alone (frequency, history, reading, input level), on the count of
// the 1 kHz sine, to show their share of the whole.
void BM_StepsAfterCount(benchmark::State& benchState) {
  Tavric::SampleCount count;
  count.Range = {-10000, 10000};
  count.CrossingCount = 2000;
  Tavric::MeasurementState state;
  Tavric::AveragingState averaging;
  averaging.AverageSpan = Tavric::AveragingOn;
  for (auto _ : benchState) {
    Tavric::BufferResult result = Tavric::ResultOfCount(count, state, averaging, '.');
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_StepsAfterCount);

void BM_Memcpy(benchmark::State& benchState) {
  const auto buffer = OneSecondSine(0);
  const auto copy = std::make_unique<SecondBuffer>();
  for (auto _ : benchState) {
    std::memcpy(copy->Samples.data(), buffer->Samples.data(), Tavric::DefaultBufferBytes);
    benchmark::DoNotOptimize(copy->Samples.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Tavric::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double copy = reporter.Median("BM_Memcpy");
  if (copy > 0) {
    std::printf("whole per-buffer analysis / memcpy of 88200 bytes (CPU time, median):\n");
    const auto kernels = Tavric::SampleKernels::Supported();
    for (size_t k = kernels.size(); k-- > 0;) {
      const double analyse = reporter.Median("BM_AnalyseWithKernel/" + std::to_string(k));
      if (analyse > 0) std::printf("  %-9s %.2f\n", kernels[k].Name, analyse / copy);
    }
    const double aligned = reporter.Median("BM_AnalyseBuffer/0");
    const double offset = reporter.Median("BM_AnalyseBuffer/" + std::to_string(HeapOffset));
    if (aligned > 0 && offset > 0) {
      std::printf("  AnalyseBuffer (%s): %.2f on a 64-byte aligned buffer, %.2f on one 16 bytes off\n",
                  Tavric::SampleKernels::Fastest().Name, aligned / copy, offset / copy);
    }
    const double quiet = reporter.Median("BM_AnalyseQuietBuffer");
    if (quiet > 0) std::printf("  AnalyseBuffer on a quiet second: %.2f\n", quiet / copy);
    const double after = reporter.Median("BM_StepsAfterCount");
    if (after > 0) std::printf("  of which the steps after the count: %.2f\n", after / copy);
  }
  benchmark::Shutdown();
  return 0;
}
