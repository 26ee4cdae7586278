#pragma once

// A day of readings (86 400 at one a second) for the Analysis window's benchmarks: a 1000 Hz tone
// drifting slowly by a tenth of a millihertz, with 20 µHz of noise, ending at `now`.

#include <cmath>
#include <numbers>
#include <random>

#include "highres/GateAnalyser.h"
#include "ui/analysis/AnalysisForm.h"
#include "ui/analysis/AnalysisRecord.h"

namespace Tavric {

inline void AddDayOfReadings(TAnalysisForm& form, double now) {
  std::mt19937 generator(1);
  std::normal_distribution<double> noise(0, 20e-6);
  GateReading reading;
  reading.Valid = true;
  reading.Uncertainty = 20e-6;
  constexpr auto Day = static_cast<int64_t>(AnalysisRecord::DayOfSeconds);
  for (int64_t k = 0; k < Day; ++k) {
    const double t = static_cast<double>(k);
    reading.Index = k;
    reading.Start = t;
    reading.Frequency = 1000 + 1e-4 * std::sin(2 * std::numbers::pi * t / Day) + noise(generator);
    reading.Phase += reading.Frequency;
    form.AddReading(reading, now - static_cast<double>(Day) + t);
  }
}

}  // namespace Tavric
