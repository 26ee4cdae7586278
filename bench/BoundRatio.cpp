// The spread of each method's readings against the Cramer-Rao bound: a 1234.5678 Hz tone at
// -6 dBFS in white noise at 40 and 60 dB SNR, 100 one-second gates of one continuous stream
// per case, the bound computed with the SNR the generated noise really has. Prints sigma /
// bound, and the mean reported uncertainty / bound.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "highres/GateAnalyser.h"
#include "highres/Tones.h"

namespace {

struct Spread : Tavric::ReadingSink {
  std::vector<double> Hz, Uncertainty;
  void Add(const Tavric::GateReading& reading) override {
    Hz.push_back(reading.Frequency);
    Uncertainty.push_back(reading.Uncertainty);
  }
};

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

double StandardDeviation(const std::vector<double>& values) {
  const double mean = Mean(values);
  double squares = 0;
  for (const double v : values) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

}  // namespace

int main() {
  constexpr int Gates = 100;
  std::printf("method       SNR dB  bound Hz     sigma Hz     sigma/bound  uncertainty/bound\n");
  for (const double snrDb : {40.0, 60.0}) {
    const double noise = Tavric::Tones::MinusSixDbfs / std::sqrt(2 * std::pow(10, snrDb / 10));
    const auto signal = Tavric::Tones::Make(Tavric::Tones::Shape::Sine, Tavric::Tones::Steady(1234.5678),
                                            Gates * 44100, Tavric::Tones::MinusSixDbfs, noise, 0, 11);
    const double bound = Tavric::Tones::CramerRaoBound(Tavric::Tones::MinusSixDbfs, signal.NoisePower, 44100);
    for (const Tavric::Method method :
         {Tavric::Method::Fit, Tavric::Method::Reciprocal, Tavric::Method::Auto}) {
      Tavric::GateSettings settings;
      settings.Method = method;
      settings.TriggerLevel = 1000;  // well above the noise at 40 dB
      Tavric::GateAnalyser analyser(settings);
      Spread spread;
      for (int second = 0; second < Gates; ++second) {
        analyser.Feed(std::span(signal.Samples).subspan(second * 44100, 44100), second * 44100, spread);
      }
      const double sigma = StandardDeviation(spread.Hz);
      std::printf("%-12s %6.0f  %.3e    %.3e    %8.2f     %8.2f\n",
                  std::string(Tavric::ToString(method)).c_str(), snrDb, bound, sigma, sigma / bound,
                  Mean(spread.Uncertainty) / bound);
    }
  }
  return 0;
}
