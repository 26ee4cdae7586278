#include "cli/SecondPipeline.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tavric {

namespace {

constexpr size_t SecondFrames = DefaultSampleRate;

struct alignas(64) OneSecond {
  std::array<int16_t, SecondFrames> Samples;
};

SampleCount CountOf(const OneSecond& second, int32_t triggerLevel, const MeasurementState& state) {
  return CountSamples(reinterpret_cast<const std::byte*>(second.Samples.data()), triggerLevel, state);
}

// Seconds go from thread to thread in batches, so that a thread waits for another, and wakes it,
// once in several seconds rather than every second.
constexpr size_t BatchSeconds = 8;

// A batch on its way: read and counted by one thread, handed on by the calling thread. Place k of
// a ring of n holds batches k, k + n, k + 2n, ...
struct Batch {
  std::array<SampleCount, BatchSeconds> Counts;
  size_t Whole = 0;                 // seconds read in full; fewer than BatchSeconds at the end of the file
  size_t LeftOver = 0;              // frames of the partial second after them
  std::atomic<int64_t> Filled{-1};  // the batch it holds once read and counted
  std::atomic<int64_t> FreeFor{0};  // the batch that may be read into this place next
};

// Stored in every FreeFor at the end: workers waiting for a batch stop.
constexpr int64_t Stop = std::numeric_limits<int64_t>::max();

template <typename Wanted>
void WaitFor(std::atomic<int64_t>& value, Wanted&& wanted) {
  for (int64_t now = value.load(std::memory_order_acquire); !wanted(now);
       now = value.load(std::memory_order_acquire)) {
    value.wait(now, std::memory_order_acquire);
  }
}

// The calling thread hands the batches on in order and, while the next is not ready, reads and
// counts batches itself beside jobs - 1 workers. Each thread reads a second into a buffer of its
// own, still in its cache when it counts it, unless the samples go on with the counts: then each
// second has its place beside its batch's (as when seconds are read in order under a lock, to be
// counted after).
class Pipeline {
 public:
  Pipeline(SoundSeconds& source, int32_t jobs, int32_t triggerLevel, const MeasurementState& state,
           bool keepSamples)
      : Source(source),
        TriggerLevel(triggerLevel),
        State(state),
        BatchCount(static_cast<size_t>(jobs) + 1),
        Batches(std::make_unique_for_overwrite<Batch[]>(BatchCount)),
        Kept(keepSamples || !source.AnyOrder()
                 ? std::make_unique_for_overwrite<OneSecond[]>(BatchCount * BatchSeconds)
                 : nullptr),
        CallerSecond(std::make_unique_for_overwrite<OneSecond>()) {
    for (size_t k = 0; k < BatchCount; ++k) Batches[k].FreeFor = static_cast<int64_t>(k);
    Workers.reserve(static_cast<size_t>(jobs - 1));
    for (int32_t k = 1; k < jobs; ++k)
      Workers.emplace_back([this] {
        const auto second = std::make_unique_for_overwrite<OneSecond>();
        while (FillNext(Stop, true, *second)) {
        }
      });
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Also when `take` throws: no worker is left waiting.
  ~Pipeline() {
    for (size_t k = 0; k < BatchCount; ++k) {
      Batches[k].FreeFor.store(Stop, std::memory_order_release);
      Batches[k].FreeFor.notify_all();
    }
  }

  SecondsCounted Run(const CountedSecond& take) {
    for (int64_t index = 0;; ++index) {
      Batch& batch = BatchOf(index);
      // Batches up to the ring's end are free once those before `index` are handed on.
      while (batch.Filled.load(std::memory_order_acquire) != index &&
             FillNext(index + static_cast<int64_t>(BatchCount), false, *CallerSecond)) {
      }
      WaitFor(batch.Filled, [index](int64_t filled) { return filled == index; });
      for (size_t k = 0; k < batch.Whole; ++k) {
        take(batch.Counts[k],
             Kept ? std::span<const int16_t>(KeptSecond(index, k).Samples) : std::span<const int16_t>());
      }
      if (batch.Whole < BatchSeconds) {
        return {index * static_cast<int64_t>(BatchSeconds) + static_cast<int64_t>(batch.Whole),
                batch.LeftOver};
      }
      batch.FreeFor.store(index + static_cast<int64_t>(BatchCount), std::memory_order_release);
      batch.FreeFor.notify_all();
    }
  }

 private:
  Batch& BatchOf(int64_t index) { return Batches[static_cast<size_t>(index) % BatchCount]; }
  OneSecond& KeptSecond(int64_t index, size_t k) {
    return Kept[static_cast<size_t>(index) % BatchCount * BatchSeconds + k];
  }

  // Claims the next batch if it lies below `limit`, reads it once its place in the ring is free,
  // and counts it. A source that reads in order is read under a lock, so that batches are claimed
  // and read in turn, and counted after; the calling thread does not wait for that lock
  // (`waitForTurn` false), whose holder may wait for the calling thread to free a place. False
  // when nothing is left to do: the batch held the end of the file, the pipeline stops, the next
  // batch lies at `limit`, or the lock is taken. `own` is the thread's buffer for one second.
  bool FillNext(int64_t limit, bool waitForTurn, OneSecond& own) {
    std::unique_lock<std::mutex> inTurn(ReadTurn, std::defer_lock);
    if (!Source.AnyOrder()) {
      if (waitForTurn) {
        inTurn.lock();
      } else if (!inTurn.try_lock()) {
        return false;
      }
    }
    int64_t index = Next.load(std::memory_order_relaxed);
    do {
      if (index >= limit || index > LastBatch) return false;
    } while (!Next.compare_exchange_weak(index, index + 1, std::memory_order_relaxed));
    Batch& batch = BatchOf(index);
    bool stopped = false;
    WaitFor(batch.FreeFor, [&](int64_t free) { return free == index || (stopped = free == Stop); });
    if (stopped || index > LastBatch) return false;
    batch.LeftOver = 0;
    size_t whole = 0;
    for (; whole < BatchSeconds; ++whole) {
      OneSecond& second = Kept ? KeptSecond(index, whole) : own;
      const size_t frames = Source.Read(
          index * static_cast<int64_t>(BatchSeconds) + static_cast<int64_t>(whole), second.Samples);
      if (frames < SecondFrames) {
        batch.LeftOver = frames;
        break;
      }
      if (!inTurn) batch.Counts[whole] = CountOf(second, TriggerLevel, State);
    }
    if (whole < BatchSeconds) {  // the end of the file
      int64_t last = LastBatch;
      while (index < last && !LastBatch.compare_exchange_weak(last, index)) {
      }
    }
    if (inTurn) {
      inTurn.unlock();
      for (size_t k = 0; k < whole; ++k) batch.Counts[k] = CountOf(KeptSecond(index, k), TriggerLevel, State);
    }
    batch.Whole = whole;
    batch.Filled.store(index, std::memory_order_release);
    batch.Filled.notify_all();
    return whole == BatchSeconds;
  }

  SoundSeconds& Source;
  const int32_t TriggerLevel;
  const MeasurementState State;  // a copy: the caller changes its own as it hands seconds on
  const size_t BatchCount;
  std::unique_ptr<Batch[]> Batches;
  std::unique_ptr<OneSecond[]> Kept;  // the seconds of each batch, when they go on with their counts
  std::unique_ptr<OneSecond> CallerSecond;
  std::atomic<int64_t> Next{0};
  std::atomic<int64_t> LastBatch{Stop};  // the batch that reached the end of the file: none is read past it
  std::mutex ReadTurn;
  std::vector<std::jthread> Workers;  // last: joined before the rest goes
};

SecondsCounted CountOneByOne(SoundSeconds& source, int32_t triggerLevel, const MeasurementState& state,
                             const CountedSecond& take) {
  const auto second = std::make_unique_for_overwrite<OneSecond>();
  for (int64_t index = 0;; ++index) {
    const size_t frames = source.Read(index, second->Samples);
    if (frames < SecondFrames) return {index, frames};
    take(CountOf(*second, triggerLevel, state), second->Samples);
  }
}

}  // namespace

SecondsCounted CountSeconds(SoundSeconds& source, int32_t jobs, int32_t triggerLevel,
                            const MeasurementState& state, bool keepSamples, const CountedSecond& take) {
  if (jobs <= 1) return CountOneByOne(source, triggerLevel, state, take);
  Pipeline pipeline(source, jobs, triggerLevel, state, keepSamples);
  return pipeline.Run(take);
}

}  // namespace Tavric
