#pragma once

// Pulse trains as a sound card delivers them: a rectangular pulse's harmonics below the end of
// the card's pass band (0.4535 of the sample rate), ringing and all, about their mean, with
// seeded Gaussian noise at a given SNR per sample, rounded to whole 16-bit values. The true
// edges are where the continuous waveform crosses its mean, the band's centre.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "highres/TruthSignals.h"

namespace Tavric::BandLimitedPulses {

inline constexpr double PassBand = 0.4535;  // of the sample rate

struct Train {
  double Rate = 44100;
  double Hz = 1000;
  double Duty = 0.5;  // the rectangular pulse's high share
  double Delay = 0;   // samples from sample 0 to a rectangular pulse's rising edge
  double Amplitude = 16000;
  double SnrDb = 40;  // signal power over noise power
  int64_t Count = 44100;
  uint32_t Seed = 1;
};

inline Truth::Waveform WaveformOf(const Train& train) {
  return Truth::MakeWaveform(Truth::Shape::Pulse, PassBand * train.Rate / train.Hz, train.Duty);
}

inline std::vector<double> Make(const Train& train) {
  const Truth::Waveform waveform = WaveformOf(train);
  double power = 0;
  for (size_t h = 0; h < waveform.Cos.size(); ++h)
    power += (waveform.Cos[h] * waveform.Cos[h] + waveform.Sin[h] * waveform.Sin[h]) / 2;
  const double noiseRms = train.Amplitude * std::sqrt(power / std::pow(10, train.SnrDb / 10));
  std::mt19937 generator(train.Seed);
  std::normal_distribution<double> noise(0, noiseRms);
  std::vector<double> clean(static_cast<size_t>(train.Count));
  // A period of a whole number of samples repeats: each of its samples is summed once.
  const double period = train.Rate / train.Hz;
  const size_t repeat = period == std::round(period) ? static_cast<size_t>(period) : clean.size();
  for (size_t i = 0; i < clean.size(); ++i) {
    const double cycles = (static_cast<double>(i) - train.Delay) * train.Hz / train.Rate;
    clean[i] = i < repeat ? train.Amplitude * Truth::Evaluate(waveform, cycles) : clean[i - repeat];
  }
  std::vector<double> samples(clean.size());
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = std::nearbyint(clean[i] + noise(generator));
  return samples;
}

// Where the waveform crosses its mean, in cycles from the rectangular pulse's rising edge.
struct Crossings {
  double Rise = 0, Fall = 0;
};

inline Crossings CrossingsOf(const Train& train) {
  const Truth::Waveform waveform = WaveformOf(train);
  const double reach = std::min(train.Duty, 1 - train.Duty) / 2;
  const auto root = [&](double nominal, bool rising) {
    double low = nominal - reach, high = nominal + reach;
    for (int i = 0; i < 100; ++i) {
      const double middle = (low + high) / 2;
      ((Truth::Evaluate(waveform, middle) < 0) == rising ? low : high) = middle;
    }
    return (low + high) / 2;
  };
  return {root(0, true), root(train.Duty, false)};
}

}  // namespace Tavric::BandLimitedPulses
