#pragma once

// Generated pulse trains in 16-bit sample units: rectangular pulses from -Amplitude to
// +Amplitude whose edges are smoothed by a Gaussian of EdgeSigma samples (as an audio input's
// filter rounds them), so each edge crosses the middle exactly at its nominal time. At 1.5
// samples, next to nothing (-93 dB) lies beyond half the sample rate, as behind a card's
// filter; sharper edges alias. Seeded Gaussian noise, rounded to whole sample values.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace Tavric::Pulses {

inline constexpr double Rate = 44100;

struct Train {
  double Hz = 1000;
  double Duty = 0.5;  // high time over period
  double Delay = 0;   // samples from sample 0 to the first rising edge
  double Amplitude = 16000;
  double Offset = 0;
  double EdgeSigma = 1.5;  // samples
  double NoiseRms = 20;
  int64_t Count = 44100;  // samples
  uint32_t Seed = 1;
  // After each `RingEvery`-th rising edge (0: none) a dip of RingDepth times the amplitude,
  // six samples on and two wide: it takes the signal back across the middle, not out of a band
  // of an eighth of the amplitude, and up again.
  int64_t RingEvery = 0;
  double RingDepth = 1.1;
};

inline double Step(double t, double sigma) {
  return 0.5 * std::erfc(-t / (sigma * std::sqrt(2.0)));
}

// The signal without its noise at sample time t.
inline double Clean(const Train& train, double t) {
  const double period = Rate / train.Hz, width = train.Duty * period;
  const double reach = 8 * train.EdgeSigma + 8;
  double high = 0, ring = 0;
  const auto last = static_cast<int64_t>(std::floor((t - train.Delay + reach) / period));
  const auto first = static_cast<int64_t>(std::floor((t - train.Delay - width - reach) / period));
  for (int64_t k = first; k <= last; ++k) {
    const double rise = train.Delay + static_cast<double>(k) * period;
    high += Step(t - rise, train.EdgeSigma) - Step(t - rise - width, train.EdgeSigma);
    if (train.RingEvery > 0 && k >= 0 && k % train.RingEvery == 0) {
      const double d = t - rise - 6;
      ring += std::exp(-d * d / 8);
    }
  }
  return train.Offset + train.Amplitude * (2 * high - 1 - train.RingDepth * ring);
}

inline std::vector<double> Make(const Train& train) {
  std::mt19937 generator(train.Seed);
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> samples(static_cast<size_t>(train.Count));
  for (int64_t i = 0; i < train.Count; ++i)
    samples[static_cast<size_t>(i)] =
        std::nearbyint(Clean(train, static_cast<double>(i)) + train.NoiseRms * noise(generator));
  return samples;
}

// Where the clean signal crosses `level` within a sample of `nominal`.
inline double CrossingAt(const Train& train, double nominal, double level) {
  double low = nominal - 1, high = nominal + 1;
  const bool rising = Clean(train, low) < level;
  for (int i = 0; i < 100; ++i) {
    const double middle = (low + high) / 2;
    ((Clean(train, middle) < level) == rising ? low : high) = middle;
  }
  return (low + high) / 2;
}

// The positive pulse's width at the middle, samples: a narrow pulse's edges overlap and move
// its crossings off their nominal times.
inline double MiddleWidth(const Train& train) {
  const double period = Rate / train.Hz;
  const double rise = train.Delay + 2 * period;  // away from the run's start
  return CrossingAt(train, rise + train.Duty * period, train.Offset) - CrossingAt(train, rise, train.Offset);
}

// Samples from a nominal rising edge to where it crosses `fraction` of the swing from the low.
inline double RiseAt(const Train& train, double fraction) {
  const double rise = train.Delay + 2 * Rate / train.Hz;
  return CrossingAt(train, rise, train.Offset + train.Amplitude * (2 * fraction - 1)) - rise;
}

// The number of rising edges among the first `count` samples.
inline int64_t Rises(const Train& train) {
  const double period = Rate / train.Hz;
  return static_cast<int64_t>(std::floor((static_cast<double>(train.Count) - 1 - train.Delay) / period)) + 1;
}

}  // namespace Tavric::Pulses
