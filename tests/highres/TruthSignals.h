#pragma once

// Signals whose true frequency is known exactly, at any sample rate, in 16-bit sample units
// (full scale 32768): band-limited waveforms as sums of their harmonics below a cut-off, a
// card clock that runs off by a known amount, seeded Gaussian noise and the rounding of a
// sample format.

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace Tavric::Truth {

// One period as a Fourier series: cos and sin weights of harmonic h at index h - 1.
struct Waveform {
  std::vector<double> Cos, Sin;
  // Sum of h^2 (a_h^2 + b_h^2): what the frequency's Cramer-Rao bound weighs the harmonics by.
  [[nodiscard]] double FisherWeight() const {
    double sum = 0;
    for (size_t h = 0; h < Cos.size(); ++h)
      sum += static_cast<double>((h + 1) * (h + 1)) * (Cos[h] * Cos[h] + Sin[h] * Sin[h]);
    return sum;
  }
};

enum class Shape { Sine, Square, Triangle, Pulse };

// Peak near 1; harmonics at or above `cutoffCycles` (of the fundamental) left out, as a sharp
// anti-alias filter does, ringing and all. `duty` is the pulse's high share.
inline Waveform MakeWaveform(Shape shape, double cutoffCycles, double duty = 0.5) {
  Waveform w;
  const int highest = shape == Shape::Sine ? 1 : static_cast<int>(std::ceil(cutoffCycles)) - 1;
  for (int h = 1; h <= highest; ++h) {
    double a = 0, b = 0;
    const double hh = h;
    switch (shape) {
      case Shape::Sine:
        b = 1;
        break;
      case Shape::Square:
        b = h % 2 == 1 ? 4 / (std::numbers::pi * hh) : 0;
        break;
      case Shape::Triangle:
        b = h % 2 == 1 ? 8 / (std::numbers::pi * std::numbers::pi * hh * hh) * (h % 4 == 1 ? 1 : -1) : 0;
        break;
      case Shape::Pulse: {
        // 1 for the first `duty` of the period, 0 after, less its mean; scaled to a peak near 1.
        const double c = 2 / (std::numbers::pi * hh) * std::sin(std::numbers::pi * hh * duty);
        a = c * std::cos(std::numbers::pi * hh * duty);
        b = c * std::sin(std::numbers::pi * hh * duty);
        break;
      }
    }
    w.Cos.push_back(a);
    w.Sin.push_back(b);
  }
  return w;
}

inline double Evaluate(const Waveform& w, double cycles) {
  const std::complex<double> step = std::polar(1.0, 2 * std::numbers::pi * (cycles - std::floor(cycles)));
  std::complex<double> z = step;
  double sum = 0;
  for (size_t h = 0; h < w.Cos.size(); ++h, z *= step) sum += w.Cos[h] * z.real() + w.Sin[h] * z.imag();
  return sum;
}

// What the samples are rounded to.
enum class Format { Int16, Int24, Float };

inline double Rounded(double v, Format format) {
  switch (format) {
    case Format::Int16:
      return std::nearbyint(v);
    case Format::Int24:
      return std::nearbyint(v * 256) / 256;
    case Format::Float:
      return static_cast<double>(static_cast<float>(v / 32768)) * 32768;
  }
  return v;
}

// The format's fixed step, 16-bit units; a float has none (its rounding scales with the value).
inline double Step(Format format) {
  switch (format) {
    case Format::Int16:
      return 1;
    case Format::Int24:
      return 1.0 / 256;
    case Format::Float:
      return 0;
  }
  return 1;
}

// The rounding's noise power, 16-bit units squared (a float's is left out: far below the rest).
inline double RoundingPower(Format format) {
  return Step(format) * Step(format) / 12;
}

}  // namespace Tavric::Truth
