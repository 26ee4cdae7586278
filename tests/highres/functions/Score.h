#pragma once

// Readings against their known values: each error over its own uncertainty (z), and for each
// function the worst error and the worst |z|, printed as one table when the tests end.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "highres/functions/CounterFunction.h"

namespace Tavric {

struct FunctionScore {
  double WorstError = 0;  // in the function's unit
  double WorstZ = 0;
  double SigmaOverBound = std::nan("");  // where a bound is known: the largest seen
  int Readings = 0;
};

inline std::map<std::string, FunctionScore>& Scores() {
  static std::map<std::string, FunctionScore> scores;
  return scores;
}

// Scores one unflagged reading of `function`; answers its z.
inline double Score(CounterFunction function, const FunctionReading& reading, double truth) {
  FunctionScore& score = Scores()[std::string(ToString(function))];
  const double error = reading.Value - truth;
  const double z = reading.Uncertainty > 0 ? error / reading.Uncertainty : (error == 0 ? 0 : INFINITY);
  score.WorstError = std::max(score.WorstError, std::abs(error));
  score.WorstZ = std::max(score.WorstZ, std::abs(z));
  ++score.Readings;
  return z;
}

inline void ScoreSigma(CounterFunction function, double sigmaOverBound) {
  FunctionScore& score = Scores()[std::string(ToString(function))];
  if (std::isnan(score.SigmaOverBound) || sigmaOverBound > score.SigmaOverBound)
    score.SigmaOverBound = sigmaOverBound;
}

inline void PrintScores() {
  std::printf("\nfunction   | readings | worst error  | worst |z| | sigma/bound\n");
  for (const auto& [name, score] : Scores()) {
    std::printf("%-10s | %8d | %12.4g | %9.2f | %s\n", name.c_str(), score.Readings, score.WorstError,
                score.WorstZ,
                std::isnan(score.SigmaOverBound) ? "-" : std::to_string(score.SigmaOverBound).c_str());
  }
}

}  // namespace Tavric
