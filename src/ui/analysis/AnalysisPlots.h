#pragma once

// The Analysis window's plots: the readings against time as their offset from the nominal
// frequency or the mean, the time error of the phase record, the readings' histogram, and the
// Allan, modified Allan and time deviations against tau on log-log axes with error bars. Each
// zooms, pans, copies and saves (PlotInteraction).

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

class PlotInteraction;
class OffsetTicker;

// A unit of a small quantity: "µHz" and 1e6 of them in a hertz.
struct ScaledUnit {
  const char* Name;
  double PerBase;
};

enum class SpanOf {
  Hertz,     // Hz, mHz, µHz, nHz
  Seconds,   // s, ms, µs, ns
  Fraction,  // ppm, ppb, ppt
  Percent,   // %
  Degrees,   // deg, mdeg, µdeg
  Edges,     // edges
};

// The unit in which `span` reads from 1 on, down to the smallest: 0.02 Hz is 20 mHz, 3e-5 Hz is
// 30 µHz, a fraction 2e-10 is 0.2 ppb.
[[nodiscard]] ScaledUnit UnitForSpan(double span, SpanOf quantity);

class TrendPlot {
 public:
  explicit TrendPlot(QWidget* parent);
  // A reading at `time` (seconds since 1970 UTC), in its unit; points before `oldest` leave the plot.
  void Append(double time, double value, double oldest);
  void Clear();
  // The offsets from `referenceHz`: from the nominal frequency when `nominal`, as a fraction of it
  // (ppm, ppb, ppt), else from the mean in hertz (Hz to nHz), in the unit their spread needs; the axes fit
  // the data unless the user holds a zoom. Draws at the next turn of the event loop.
  void Refresh(double referenceHz, bool nominal);
  // The same for values of another quantity: offsets from `reference` (`from` names it, "mean"),
  // as a fraction of it for SpanOf::Fraction; the values themselves when `from` is empty.
  void Refresh(double reference, SpanOf quantity, const QString& from);
  QCustomPlot* const Plot;
  PlotInteraction* const Interaction;
  // The y axis's unit as last drawn, e.g. "µHz".
  [[nodiscard]] QString UnitName() const;

 private:
  void FitAxes();
  QCPGraph* const Readings;
  OffsetTicker* Ticker;
  double Base = 0;  // the graph's values are Hz from this frequency, so that tiny offsets keep their digits
  bool HasBase = false;
};

// The time error x of the phase record since its last break.
class PhasePlot {
 public:
  explicit PhasePlot(QWidget* parent);
  void Show(std::span<const double> x, double tau0);
  QCustomPlot* const Plot;
  PlotInteraction* const Interaction;

 private:
  void FitAxes();
  QCPGraph* const Errors;
};

class HistogramPlot {
 public:
  explicit HistogramPlot(QWidget* parent);
  // The values' offsets from their mean, in `unit` ("Hz").
  void Show(std::span<const double> values, const QString& unit = QStringLiteral("Hz"));
  QCustomPlot* const Plot;
  PlotInteraction* const Interaction;

 private:
  void FitAxes();
  QCPBars* const Bars;
};

class DeviationPlot {
 public:
  explicit DeviationPlot(QWidget* parent);
  // The overlapping Allan, the modified Allan (left axis, of f / f0) and the time deviation
  // (right axis, seconds) of `rows`, with their error bars; the time deviation's bar is the
  // modified Allan's in proportion, the one being the other scaled by tau / sqrt(3).
  void Show(std::vector<DeviationRow> rows);
  // What was drawn, one row per tau.
  [[nodiscard]] const std::vector<DeviationRow>& Rows() const { return Shown; }
  QCustomPlot* const Plot;
  PlotInteraction* const Interaction;

 private:
  void FitAxes();
  QCPGraph* const Adev;
  QCPErrorBars* const AdevBars;
  QCPGraph* const Mdev;
  QCPErrorBars* const MdevBars;
  QCPGraph* const Tdev;
  QCPErrorBars* const TdevBars;
  std::vector<DeviationRow> Shown;
};

// Bins of a histogram: about the square root of the count, at most 40.
[[nodiscard]] int HistogramBins(size_t count);

// The plot as PNG and as SVG bytes, at its shown size (at least 640 x 400).
[[nodiscard]] QByteArray PlotPng(QCustomPlot& plot);
[[nodiscard]] QByteArray PlotSvg(QCustomPlot& plot);

}  // namespace Tavric
