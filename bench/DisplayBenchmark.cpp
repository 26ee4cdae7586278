// One read-out repaint, as the window does it once a second: DrawReading, then Image() for display.
// "allocs/call" counts operator new calls per repaint: 0 for the renderer alone and, once warmed
// up, for the Qt canvas too, status words included, at device pixel ratio 1 and 2.

#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <atomic>
#include <cstdlib>
#include <new>

#include "display/QtCanvas.h"
#include "display/SevenSegment.h"

namespace {

std::atomic<long> Allocations{0};

// Takes the calls and draws nothing: the renderer's own cost.
class NullCanvas final : public Tavric::Canvas {
 public:
  void SetBrushColor(Tavric::Color) override {}
  void SetPenColor(Tavric::Color) override {}
  void SetFontColor(Tavric::Color) override {}
  void SetFontBold(bool) override {}
  void FillRect(const Tavric::Rect& rect) override { benchmark::DoNotOptimize(rect); }
  void Polygon(std::span<const Tavric::Point> points) override { benchmark::DoNotOptimize(points.data()); }
  void Ellipse(const Tavric::Rect& rect) override { benchmark::DoNotOptimize(rect); }
  void TextOut(int32_t, int32_t, std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
};

constexpr Tavric::DisplayStatus BothWords{Tavric::AveragingOn, true, '.'};
constexpr Tavric::DisplayStatus NoWords{Tavric::AveragingOff, false, '.'};

void CountAllocations(benchmark::State& state, long before) {
  state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(Allocations.load() - before),
                                                     benchmark::Counter::kAvgIterations);
}

void BM_DrawReadingRendererOnly(benchmark::State& state) {
  NullCanvas canvas;
  const long before = Allocations.load();
  for (auto _ : state) {
    Tavric::DrawReading(canvas, "88.8888", 'M', false, BothWords);
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_DrawReadingRendererOnly);

void BM_DrawReadingQtCanvas(benchmark::State& state) {
  Tavric::QtCanvas canvas(static_cast<qreal>(state.range(1)));
  const Tavric::DisplayStatus status = state.range(0) != 0 ? BothWords : NoWords;
  Tavric::DrawReading(canvas, "12.345", 'k', false, status);  // warm the font cache
  const long before = Allocations.load();
  for (auto _ : state) {
    Tavric::DrawReading(canvas, "88.8888", 'M', false, status);
    benchmark::DoNotOptimize(canvas.Image().constBits());
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_DrawReadingQtCanvas)
    ->ArgNames({"words", "ratio"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

void* operator new(std::size_t size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

int main(int argc, char** argv) {
  // The status words need a font database, which needs an application; nothing is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
