#pragma once

// The Analysis window's three plots: the readings against time, their histogram, and the Allan
// and modified Allan deviations against tau on log-log axes with error bars.

#include <QString>
#include <span>
#include <vector>

#include "stats/Statistics.h"

class QCustomPlot;
class QCPGraph;
class QCPBars;
class QCPErrorBars;
class QWidget;

namespace Tavric {

class TrendPlot {
 public:
  explicit TrendPlot(QWidget* parent);
  // A reading at `time` (seconds since 1970 UTC); points before `oldest` leave the plot.
  void Append(double time, double hz, double oldest);
  void Clear();
  // Scales both axes to the data and draws at the next turn of the event loop.
  void Refresh();
  QCustomPlot* const Plot;

 private:
  QCPGraph* const Readings;
};

class HistogramPlot {
 public:
  explicit HistogramPlot(QWidget* parent);
  void Show(std::span<const double> hz);
  QCustomPlot* const Plot;

 private:
  QCPBars* const Bars;
};

class DeviationPlot {
 public:
  explicit DeviationPlot(QWidget* parent);
  // The overlapping Allan and the modified Allan deviation of phase record `x` (seconds, tau0
  // apart) at tau0 2^k.
  void Show(std::span<const double> x, double tau0);
  QCustomPlot* const Plot;

 private:
  QCPGraph* const Adev;
  QCPErrorBars* const AdevBars;
  QCPGraph* const Mdev;
  QCPErrorBars* const MdevBars;
};

// Bins of a histogram: about the square root of the count, at most 40.
[[nodiscard]] int HistogramBins(size_t count);

// Writes `plot` as BASE.png and BASE.svg at its shown size; the names of the files it could not
// write.
[[nodiscard]] std::vector<QString> SavePlot(QCustomPlot& plot, const QString& base);

}  // namespace Tavric
