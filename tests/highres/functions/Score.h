#pragma once

// Readings against their known values: each error over its own uncertainty (z), and for each
// function the worst error and the worst |z|, printed as one table when the tests end.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "highres/functions/CounterFunction.h"

namespace Tavric {

struct FunctionScore {
  double WorstError = 0;  // in the function's unit
  double WorstZ = 0;
  double SquaredZ = 0;                   // for the rms z
  double SigmaOverBound = std::nan("");  // where a bound is known: the largest seen
  int Readings = 0;
};

// By function and class of signal ("" for the first table's).
using ScoreKey = std::pair<CounterFunction, std::string>;

inline std::map<ScoreKey, FunctionScore>& Scores() {
  static std::map<ScoreKey, FunctionScore> scores;
  return scores;
}

// Scores one unflagged reading of `function`; answers its z.
inline double Score(CounterFunction function, const FunctionReading& reading, double truth,
                    const std::string& signals = "") {
  FunctionScore& score = Scores()[{function, signals}];
  const double error = reading.Value - truth;
  const double z = reading.Uncertainty > 0 ? error / reading.Uncertainty : (error == 0 ? 0 : INFINITY);
  score.WorstError = std::max(score.WorstError, std::abs(error));
  score.WorstZ = std::max(score.WorstZ, std::abs(z));
  score.SquaredZ += z * z;
  ++score.Readings;
  return z;
}

inline void ScoreSigma(CounterFunction function, double sigmaOverBound) {
  FunctionScore& score = Scores()[{function, ""}];
  if (std::isnan(score.SigmaOverBound) || sigmaOverBound > score.SigmaOverBound)
    score.SigmaOverBound = sigmaOverBound;
}

inline void PrintScores() {
  std::printf(
      "\nfunction, signals               | readings | worst error        | worst |z| | rms z | "
      "sigma/bound\n");
  for (const auto& [key, score] : Scores()) {
    const auto& [function, signals] = key;
    const std::string error = [&] {
      char text[32];
      std::snprintf(text, sizeof text, "%.3g %s", score.WorstError, std::string(UnitOf(function)).c_str());
      return std::string(text);
    }();
    char bound[16] = "-";
    if (!std::isnan(score.SigmaOverBound)) std::snprintf(bound, sizeof bound, "%.2f", score.SigmaOverBound);
    const double rmsZ = score.Readings > 0 ? std::sqrt(score.SquaredZ / score.Readings) : 0;
    const std::string name = std::string(ToString(function)) + (signals.empty() ? "" : ", " + signals);
    std::printf("%-30s | %8d | %-18s | %9.2f | %5.2f | %s\n", name.c_str(), score.Readings, error.c_str(),
                score.WorstZ, rmsZ, bound);
  }
}

}  // namespace Tavric
