/*
 * Builds the Analysis window's four QCustomPlot views (trend, time error, histogram, Allan
 * deviations) and the helpers they share. Each view hands its FitAxes to a PlotInteraction, and
 * its Show or Refresh loads the data, then calls Interaction->Fit() before a queued replot. Graphs
 * keep base units (Hz, seconds); only the axis is scaled. UnitForSpan picks the unit, OffsetTicker
 * or multiplied values apply it, and FitDecimals sets the digits from the range that Fit leaves.
 * PlotPng and PlotSvg render any view to bytes.
 */
#include "ui/analysis/AnalysisPlots.h"

#include <QBuffer>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "ui/analysis/PlotInteraction.h"
#include "ui/analysis/QCustomPlotInclude.h"

namespace Tavric {

// Ticks at round offsets from the origin (the reference's place on the axis), labelled as the
// offset in the shown unit: the graph keeps Hz, the labels say "+20" µHz.
class OffsetTicker : public QCPAxisTicker {
 public:
  // Set by TrendPlot::Refresh to the unit's PerBase, divided by the reference for fractions.
  // Example: reference 1000 Hz in ppb gives 1e9 / 1000 = 1e6, so a tick 2e-5 Hz from the origin
  // reads 20.
  double Scale = 1;  // shown units per unit of the graph

 protected:
  // Subtracting tickOrigin makes each label relative to the reference rather than to the graph's
  // own zero.
  QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override {
    return QCPAxisTicker::getTickLabel((tick - tickOrigin()) * Scale, locale, formatChar, precision);
  }
};

namespace {

const QColor ReadingColor(0, 90, 170);
const QColor AdevColor(0, 90, 170);
const QColor MdevColor(200, 80, 0);
const QColor TdevColor(20, 140, 60);

// Inserts the title as layout row 0, which pushes the axis rect to row 1; DeviationPlot counts on
// this when it puts its legend in row 2. The object name is the title, and PlotSvg uses it as the
// SVG's title.
QCustomPlot* MakePlot(QWidget* parent, const QString& title, const QString& xLabel, const QString& yLabel) {
  auto* plot = new QCustomPlot(parent);
  plot->setObjectName(title);
  plot->plotLayout()->insertRow(0);
  plot->plotLayout()->addElement(
      0, 0, new QCPTextElement(plot, title, QFont(plot->font().family(), 10, QFont::Bold)));
  plot->xAxis->setLabel(xLabel);
  plot->yAxis->setLabel(yLabel);
  plot->setMinimumSize(180, 140);
  return plot;
}

// Tick labels with the decimals the axis's span needs (in the shown unit): 1000.00012 to
// 1000.00018 shows "1000.00014", not "1000".
void FitDecimals(QCPAxis* axis, double scale = 1) {
  // Decimals = 1 - floor(log10(span / 5)), clamped to 0..12; an empty or inverted range gets 3.
  // Trace: span 6e-5 gives 1.2e-5, log10 -4.92, floor -5, so 6 decimals.
  const double span = axis->range().size() * scale;
  const int decimals =
      span > 0 ? std::clamp(1 - static_cast<int>(std::floor(std::log10(span / 5))), 0, 12) : 3;
  axis->setNumberFormat(QStringLiteral("f"));
  axis->setNumberPrecision(decimals);
}

// A flat series still gets a visible span around its value.
void PadFlatRange(QCPAxis* axis, double pad) {
  const QCPRange range = axis->range();
  // Only a zero-width range is widened, by `pad` on each side of its value; any spread is left for
  // the caller's scaleRange.
  if (range.size() > 0) return;
  axis->setRange(range.center() - pad, range.center() + pad);
}

// Each graph takes the x axis and the value axis given, so TDEV can sit on the right-hand axis in
// seconds while ADEV and MDEV share the left one.
QCPGraph* AddDeviation(QCustomPlot* plot, QCPAxis* valueAxis, const QString& name, const QColor& color,
                       QCPScatterStyle::ScatterShape shape) {
  QCPGraph* graph = plot->addGraph(plot->xAxis, valueAxis);
  graph->setName(name);
  graph->setPen(QPen(color, 1.5));
  graph->setScatterStyle(QCPScatterStyle(shape, color, color, 6));
  return graph;
}

QCPErrorBars* AddErrorBars(QCPGraph* graph, const QColor& color) {
  // The bars follow the graph's axes and points by index, so their data must be given in the same
  // order as the graph's. They are left out of the legend so that it lists only the three curves.
  auto* bars = new QCPErrorBars(graph->keyAxis(), graph->valueAxis());
  bars->removeFromLegend();
  bars->setDataPlottable(graph);
  bars->setPen(QPen(color, 1));
  return bars;
}

void MakeLogarithmic(QCPAxis* axis) {
  axis->setScaleType(QCPAxis::stLogarithmic);
  axis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
  axis->setNumberFormat(QStringLiteral("eb"));
  axis->setNumberPrecision(0);
}

// Whole decades around `low` to `high`.
void Decades(QCPAxis* axis, double low, double high) {
  // The 0.3-decade margin keeps points off the edges. Trace: 2e-9 to 3e-7 gives 1e-9 to 1e-6, but
  // 1.5e-9 drops to 1e-10. `low` must be above zero; callers pass only positive values.
  axis->setRange(std::pow(10, std::floor(std::log10(low) - 0.3)),
                 std::pow(10, std::ceil(std::log10(high) + 0.3)));
}

}  // namespace

// Walks the quantity's units from the coarsest and returns the first in which the span is at least
// 1; smaller spans, zero included, get the last. Example: 3e-5 Hz is 0.03 mHz, then 30 µHz, so
// µHz.
ScaledUnit UnitForSpan(double span, SpanOf quantity) {
  static constexpr ScaledUnit Hertz[] = {{"Hz", 1}, {"mHz", 1e3}, {"\u00b5Hz", 1e6}, {"nHz", 1e9}};
  static constexpr ScaledUnit Seconds[] = {{"s", 1}, {"ms", 1e3}, {"\u00b5s", 1e6}, {"ns", 1e9}};
  static constexpr ScaledUnit Fractions[] = {{"ppm", 1e6}, {"ppb", 1e9}, {"ppt", 1e12}};
  static constexpr ScaledUnit Percent[] = {{"%", 1}};
  static constexpr ScaledUnit Degrees[] = {{"deg", 1}, {"mdeg", 1e3}, {"\u00b5deg", 1e6}};
  static constexpr ScaledUnit Edges[] = {{"edges", 1}};
  std::span<const ScaledUnit> units;
  switch (quantity) {
    case SpanOf::Hertz:
      units = Hertz;
      break;
    case SpanOf::Seconds:
      units = Seconds;
      break;
    case SpanOf::Fraction:
      units = Fractions;
      break;
    case SpanOf::Percent:
      units = Percent;
      break;
    case SpanOf::Degrees:
      units = Degrees;
      break;
    case SpanOf::Edges:
      units = Edges;
      break;
  }
  for (const ScaledUnit& unit : units)
    if (span * unit.PerBase >= 1) return unit;
  return units.back();
}

TrendPlot::TrendPlot(QWidget* parent)
    : Plot(MakePlot(parent, QStringLiteral("Trend"), QStringLiteral("time (UTC)"),
                    QStringLiteral("offset (Hz)"))),
      Interaction(new PlotInteraction(*Plot, [this] { FitAxes(); })),
      Readings(Plot->addGraph()) {
  // The keys are the readings' times in seconds since 1970, which QCPAxisTickerDateTime reads as
  // epoch seconds, shown in UTC.
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
  ticker->setDateTimeSpec(Qt::UTC);
  ticker->setTickCount(3);  // "HH:mm:ss" labels are wide
  Plot->xAxis->setTicker(ticker);
  auto offsets = QSharedPointer<OffsetTicker>::create();
  // A raw pointer; the axis's shared pointer owns the ticker, and Refresh sets its origin and
  // scale through this pointer.
  Ticker = offsets.data();
  Plot->yAxis->setTicker(offsets);
  // A day of points drawn as one plain line, thinned by QCustomPlot to a few per pixel column:
  // markers and antialiasing would cost more than the rest of the window.
  Readings->setPen(QPen(ReadingColor, 1));
  Readings->setAntialiased(false);
  Readings->setAdaptiveSampling(true);
}

void TrendPlot::Append(double time, double value, double oldest) {
  // After Clear, the first value becomes Base, and every point is stored as its offset from it,
  // keeping the graph's numbers near zero.
  if (!HasBase) {
    Base = value;
    HasBase = true;
  }
  Readings->addData(time, value - Base);
  // Drops points keyed before `oldest`, so the trend holds only the window the caller keeps.
  Readings->data()->removeBefore(oldest);
}

void TrendPlot::Clear() {
  Readings->data()->clear();
  HasBase = false;
  // HasBase false makes the next Append take a new Base.
  Interaction->Reset();
}

void TrendPlot::FitAxes() {
  Plot->rescaleAxes();
  // Pads a flat series by 1e-9 Hz, then scaleRange(1.1) widens the range by 10% about its centre.
  PadFlatRange(Plot->yAxis, 1e-9);
  Plot->yAxis->scaleRange(1.1);
}

void TrendPlot::Refresh(double referenceHz, bool nominal) {
  // From a nominal frequency the offset is a fraction of it (ppm, ppb); from the mean, hertz.
  Refresh(referenceHz, nominal && referenceHz > 0 ? SpanOf::Fraction : SpanOf::Hertz,
          nominal ? QStringLiteral("nominal") : QStringLiteral("mean"));
}

void TrendPlot::Refresh(double reference, SpanOf quantity, const QString& from) {
  // Fit runs before the span is read, so the unit and decimals follow the range it leaves.
  Interaction->Fit();
  const bool fraction = quantity == SpanOf::Fraction && reference > 0;
  if (from.isEmpty()) reference = 0;
  const double span = Plot->yAxis->range().size();
  const ScaledUnit unit = UnitForSpan(fraction ? span / reference : span, quantity);
  // Labels read (value - reference) × Scale. With an empty `from`, the reference is 0 and the
  // origin is -Base, so labels show the raw value, as the "count" label says.
  Ticker->setTickOrigin(reference - Base);
  Ticker->Scale = fraction ? unit.PerBase / reference : unit.PerBase;
  FitDecimals(Plot->yAxis, Ticker->Scale);
  const QString name = QString::fromUtf8(unit.Name);
  Plot->yAxis->setLabel(from.isEmpty() ? QStringLiteral("count (%1)").arg(name)
                                       : QStringLiteral("offset from the %1 (%2)").arg(from, name));
  Plot->replot(QCustomPlot::rpQueuedReplot);
}

QString TrendPlot::UnitName() const {
  const QString label = Plot->yAxis->label();
  // Takes the text after the last '(' and drops the closing ')': "offset from the mean (µHz)"
  // gives "µHz". This depends on the label format set in Refresh.
  return label.section(QLatin1Char('('), -1).chopped(1);
}

PhasePlot::PhasePlot(QWidget* parent)
    : Plot(MakePlot(parent, QStringLiteral("Time error"),
                    QStringLiteral("time since the phase record began (s)"), QStringLiteral("x (s)"))),
      Interaction(new PlotInteraction(*Plot, [this] { FitAxes(); })),
      Errors(Plot->addGraph()) {
  Errors->setPen(QPen(ReadingColor, 1));
  Errors->setAntialiased(false);
  Errors->setAdaptiveSampling(true);
}

void PhasePlot::FitAxes() {
  Plot->rescaleAxes();
  PadFlatRange(Plot->yAxis, 1e-12);
  Plot->yAxis->scaleRange(1.1);
}

void PhasePlot::Show(std::span<const double> x, double tau0) {
  QVector<double> keys, values;
  keys.reserve(static_cast<qsizetype>(x.size()));
  values.reserve(static_cast<qsizetype>(x.size()));
  // low and high start at 0, so the span always includes zero. Values from 0.5 to 0.6 s give a 0.6
  // s span and seconds, not a 0.1 s span and milliseconds.
  double low = 0, high = 0;
  for (size_t k = 0; k < x.size(); ++k) {
    keys.append(static_cast<double>(k) * tau0);
    values.append(x[k]);
    low = std::min(low, x[k]);
    high = std::max(high, x[k]);
  }
  // The values stay in seconds; the axis shows them in the unit their spread needs.
  const ScaledUnit unit = UnitForSpan(high - low, SpanOf::Seconds);
  for (double& v : values) v *= unit.PerBase;
  // Keys k × tau0 rise with k, so the data is passed as already sorted.
  Errors->setData(keys, values, true);
  Plot->yAxis->setLabel(QStringLiteral("x (%1)").arg(QString::fromUtf8(unit.Name)));
  Interaction->Fit();
  FitDecimals(Plot->yAxis);
  Plot->replot(QCustomPlot::rpQueuedReplot);
}

HistogramPlot::HistogramPlot(QWidget* parent)
    : Plot(MakePlot(parent, QStringLiteral("Histogram"), QStringLiteral("frequency \u2212 mean (Hz)"),
                    QStringLiteral("readings"))),
      Interaction(new PlotInteraction(*Plot, [this] { FitAxes(); })),
      Bars(new QCPBars(Plot->xAxis, Plot->yAxis)) {
  Bars->setPen(QPen(ReadingColor.darker(130)));
  Bars->setBrush(ReadingColor.lighter(150));
  // The bar width is in axis units, so Show can set it to exactly one bin.
  Bars->setWidthType(QCPBars::wtPlotCoords);
  // Offsets from the mean: "2·10^-7" where the frequency itself would need eleven digits.
  Plot->xAxis->setNumberFormat(QStringLiteral("gb"));
  Plot->xAxis->setNumberPrecision(2);
  Plot->xAxis->ticker()->setTickCount(4);
}

int HistogramBins(size_t count) {
  // About the square root of the count, clamped to 1..40. Trace: 100 readings give 10 bins, 2000
  // give 45 and so 40, and 0 gives 1.
  return std::clamp(static_cast<int>(std::lround(std::sqrt(static_cast<double>(count)))), 1, 40);
}

void HistogramPlot::FitAxes() {
  Plot->rescaleAxes();
  // A single bin is padded by its own width (at least 1e-9). The count axis starts at 0 and tops
  // out 10% above the highest bar plus 1.
  PadFlatRange(Plot->xAxis, std::max(Bars->width(), 1e-9));
  Plot->xAxis->scaleRange(1.1);
  Plot->yAxis->setRangeLower(0);
  Plot->yAxis->setRangeUpper(Plot->yAxis->range().upper * 1.1 + 1);
}

void HistogramPlot::Show(std::span<const double> values, const QString& unit) {
  Plot->xAxis->setLabel(
      QStringLiteral("%1 \u2212 mean (%2)")
          .arg(unit == QStringLiteral("Hz") ? QStringLiteral("frequency") : QStringLiteral("value"), unit));
  QVector<double> centres, counts;
  if (!values.empty()) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double mean = Summarise(values).Mean;
    // Equal values get a single bin whose width is 1e-9 of their size, or 1e-9 at zero, so no
    // division by a zero width follows.
    const int bins = *high > *low ? HistogramBins(values.size()) : 1;
    const double width = *high > *low ? (*high - *low) / bins : std::max(std::abs(*low) * 1e-9, 1e-9);
    counts.fill(0, bins);
    // The maximum maps to index `bins`, and the min folds it into the last bin. Trace: low 0, high
    // 1 and 4 bins of 0.25 put v = 1 at 4, then 3.
    for (const double v : values) ++counts[std::min(bins - 1, static_cast<int>((v - *low) / width))];
    // Centres are shifted by the mean, so the axis reads value minus mean. With no values both
    // vectors stay empty and the bars are cleared.
    for (int b = 0; b < bins; ++b) centres.append(*low - mean + (b + 0.5) * width);
    Bars->setWidth(width);
  }
  Bars->setData(centres, counts, true);
  Interaction->Fit();
  Plot->replot(QCustomPlot::rpQueuedReplot);
}

DeviationPlot::DeviationPlot(QWidget* parent)
    : Plot(MakePlot(parent, QStringLiteral("Allan deviation"), QStringLiteral("tau (s)"),
                    QStringLiteral("deviation of f / f0"))),
      Interaction(new PlotInteraction(*Plot, [this] { FitAxes(); })),
      Adev(AddDeviation(Plot, Plot->yAxis, QStringLiteral("ADEV (overlapping)"), AdevColor,
                        QCPScatterStyle::ssCircle)),
      AdevBars(AddErrorBars(Adev, AdevColor)),
      Mdev(AddDeviation(Plot, Plot->yAxis, QStringLiteral("MDEV"), MdevColor, QCPScatterStyle::ssSquare)),
      MdevBars(AddErrorBars(Mdev, MdevColor)),
      Tdev(AddDeviation(Plot, Plot->yAxis2, QStringLiteral("TDEV (s, right)"), TdevColor,
                        QCPScatterStyle::ssTriangle)),
      TdevBars(AddErrorBars(Tdev, TdevColor)) {
  Plot->yAxis2->setVisible(true);
  Plot->yAxis2->setLabel(QStringLiteral("time deviation (s)"));
  // All three axes are logarithmic, and zoom and drag move them together so TDEV stays aligned
  // with the others.
  for (QCPAxis* axis : {Plot->xAxis, Plot->yAxis, Plot->yAxis2}) MakeLogarithmic(axis);
  Plot->axisRect()->setRangeZoomAxes({Plot->xAxis, Plot->yAxis, Plot->yAxis2});
  Plot->axisRect()->setRangeDragAxes({Plot->xAxis, Plot->yAxis, Plot->yAxis2});
  Plot->legend->setVisible(true);
  Plot->legend->setFont(QFont(Plot->font().family(), 8));
  // The legend in a row of its own below the axes, where it covers no point of three curves.
  Plot->axisRect()->insetLayout()->take(Plot->legend);
  Plot->plotLayout()->addElement(2, 0, Plot->legend);
  Plot->legend->setFillOrder(QCPLegend::foColumnsFirst);
  Plot->legend->setBorderPen(Qt::NoPen);
  Plot->plotLayout()->setRowStretchFactor(2, 0.001);
}

void DeviationPlot::Show(std::vector<DeviationRow> rows) {
  QVector<double> taus[3], values[3], errors[3];
  Shown = std::move(rows);
  for (const DeviationRow& row : Shown) {
    const auto add = [&](int g, const std::optional<double>& sigma, std::optional<double> error) {
      // Missing or non-positive deviations are skipped, since a logarithmic axis cannot show them;
      // a missing error becomes a zero bar.
      if (!sigma || *sigma <= 0) return;
      taus[g].append(row.Tau);
      values[g].append(*sigma);
      errors[g].append(error.value_or(0));
    };
    add(0, row.Oadev, row.OadevError);
    add(1, row.Mdev, row.MdevError);
    // TDEV's error borrows MDEV's relative error. Trace: MDEV 2e-10 ± 2e-11 is 10%, so a TDEV of
    // 1e-9 gets ± 1e-10.
    add(2, row.Tdev,
        row.Tdev && row.Mdev && row.MdevError && *row.Mdev > 0
            ? std::optional(*row.Tdev * *row.MdevError / *row.Mdev)
            : std::nullopt);
  }
  Adev->setData(taus[0], values[0], true);
  AdevBars->setData(errors[0]);
  Mdev->setData(taus[1], values[1], true);
  MdevBars->setData(errors[1]);
  Tdev->setData(taus[2], values[2], true);
  TdevBars->setData(errors[2]);
  Interaction->Fit();
  Plot->replot(QCustomPlot::rpQueuedReplot);
}

void DeviationPlot::FitAxes() {
  // Whole decades around the points, the top of the bars included (a single point too).
  const auto fit = [](QCPAxis* axis, std::initializer_list<std::pair<QCPGraph*, QCPErrorBars*>> graphs) {
    double low = 1e300, high = 0;
    for (const auto& [graph, bars] : graphs) {
      for (int i = 0; i < graph->dataCount(); ++i) {
        low = std::min(low, graph->dataMainValue(i));
        // The range covers each point up to the top of its bar, but only down to the point itself;
        // an axis with no points keeps its range, because high stays 0.
        high = std::max(high, graph->dataMainValue(i) + bars->data()->at(i).errorPlus);
      }
    }
    if (high > 0) Decades(axis, low, high);
  };
  double first = 1e300, last = 0;
  for (QCPGraph* graph : {Adev, Mdev, Tdev}) {
    if (graph->dataCount() == 0) continue;
    // The data is sorted, so the first and last keys bound each graph's tau.
    first = std::min(first, graph->dataMainKey(0));
    last = std::max(last, graph->dataMainKey(graph->dataCount() - 1));
  }
  if (last > 0) Decades(Plot->xAxis, first, last);
  fit(Plot->yAxis, {{Adev, AdevBars}, {Mdev, MdevBars}});
  fit(Plot->yAxis2, {{Tdev, TdevBars}});
}

QByteArray PlotPng(QCustomPlot& plot) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Rendered at the widget's size, but at least 640 × 400, and encoded as PNG into memory.
  plot.toPixmap(std::max(plot.width(), 640), std::max(plot.height(), 400)).save(&buffer, "PNG");
  return bytes;
}

QByteArray PlotSvg(QCustomPlot& plot) {
  const int width = std::max(plot.width(), 640);
  const int height = std::max(plot.height(), 400);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(QSize(width, height));
  // The view box matches the size, so the plot draws in pixel units. When the painter cannot
  // begin, the buffer is returned without a drawing.
  generator.setViewBox(QRect(0, 0, width, height));
  generator.setTitle(plot.objectName());
  QCPPainter painter;
  if (painter.begin(&generator)) {
    plot.toPainter(&painter, width, height);
    painter.end();
  }
  return bytes;
}

}  // namespace Tavric
