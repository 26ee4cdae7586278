#pragma once

// One-second test signals at 44100 samples per second.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace Tavric::TestSignals {

inline constexpr int Rate = 44100;

inline std::vector<int16_t> Sine(double hz, double amplitude, int samples = Rate) {
  std::vector<int16_t> out(samples);
  for (int i = 0; i < samples; ++i) {
    out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / Rate)));
  }
  return out;
}

// High for the first half of each period, starting at sample 0.
inline std::vector<int16_t> Square(double hz, int16_t amplitude, int samples = Rate) {
  std::vector<int16_t> out(samples);
  for (int i = 0; i < samples; ++i) {
    const double phase = std::fmod(hz * i / Rate, 1.0);
    out[i] = phase < 0.5 ? amplitude : static_cast<int16_t>(-amplitude);
  }
  return out;
}

inline std::vector<int16_t> Alternating(int16_t amplitude, int samples = Rate) {
  std::vector<int16_t> out(samples);
  for (int i = 0; i < samples; ++i) out[i] = (i % 2 == 0) ? amplitude : static_cast<int16_t>(-amplitude);
  return out;
}

// Uniform noise within plus and minus `limit`, fixed seed.
inline std::vector<int16_t> Noise(int16_t limit, int samples = Rate) {
  std::mt19937 generator(12345);
  std::uniform_int_distribution<int> distribution(-limit, limit);
  std::vector<int16_t> out(samples);
  for (auto& s : out) s = static_cast<int16_t>(distribution(generator));
  return out;
}

}  // namespace Tavric::TestSignals
