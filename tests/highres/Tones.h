#pragma once

// Generated test signals in 16-bit sample units (full scale 32768), rounded to whole sample
// values as a 16-bit recording holds them, with a fixed seed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace Tavric::Tones {

inline constexpr double Rate = 44100;
inline constexpr double MinusSixDbfs = 16384;

// Cycles at sample i, from 0 at sample 0.
using PhaseFunction = std::function<double(int64_t)>;

inline PhaseFunction Steady(double hz, double startCycles = 0) {
  return [=](int64_t i) { return startCycles + hz * static_cast<double>(i) / Rate; };
}

// A linear sweep from `hz` rising by `hzPerSecond`.
inline PhaseFunction Sweep(double hz, double hzPerSecond) {
  return [=](int64_t i) {
    const double t = static_cast<double>(i) / Rate;
    return hz * t + hzPerSecond * t * t / 2;
  };
}

enum class Shape { Sine, Square, Triangle, Pulse, RingingSquare };

inline double Wave(Shape shape, double cycles) {
  const double p = cycles - std::floor(cycles);
  switch (shape) {
    case Shape::Sine:
      return std::sin(2 * std::numbers::pi * p);
    case Shape::Square:
      return p < 0.5 ? 1 : -1;
    case Shape::Triangle:
      return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
    case Shape::Pulse:  // high for a fifth of each period
      return p < 0.2 ? 1 : -1;
    case Shape::RingingSquare: {  // harmonics 1 to 17, as a square through an audio filter
      double sum = 0;
      for (int h = 1; h <= 17; h += 2) sum += std::sin(2 * std::numbers::pi * h * p) / h;
      return 4 / std::numbers::pi * sum;
    }
  }
  return 0;
}

struct Signal {
  std::vector<double> Samples;
  double NoisePower = 0;  // mean square of what the noise and the rounding added
};

// `count` samples of amplitude * shape + offset with Gaussian noise of `noiseRms`, rounded and
// held within the 16-bit range.
inline Signal Make(Shape shape, const PhaseFunction& phase, int64_t count, double amplitude,
                   double noiseRms = 0, double offset = 0, uint32_t seed = 1) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> noise(0, 1);
  Signal signal;
  signal.Samples.resize(static_cast<size_t>(count));
  double squares = 0;
  for (int64_t i = 0; i < count; ++i) {
    const double clean = amplitude * Wave(shape, phase(i)) + offset;
    const double v = std::clamp(std::nearbyint(clean + noiseRms * noise(generator)), -32768.0, 32767.0);
    signal.Samples[static_cast<size_t>(i)] = v;
    squares += (v - clean) * (v - clean);
  }
  signal.NoisePower = squares / static_cast<double>(count);
  return signal;
}

// The Cramer-Rao bound of a tone's frequency in white noise over n samples, Hz.
inline double CramerRaoBound(double amplitude, double noisePower, double n) {
  const double snr = amplitude * amplitude / (2 * noisePower);
  return Rate / (2 * std::numbers::pi) * std::sqrt(12 / (snr * n * (n * n - 1)));
}

}  // namespace Tavric::Tones
