#include "ui/analysis/AnalysisPlots.h"

#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "ui/analysis/QCustomPlotInclude.h"

namespace Tavric {

namespace {

const QColor ReadingColor(0, 90, 170);
const QColor AdevColor(0, 90, 170);
const QColor MdevColor(200, 80, 0);

QCustomPlot* MakePlot(QWidget* parent, const QString& title, const QString& xLabel, const QString& yLabel) {
  auto* plot = new QCustomPlot(parent);
  plot->plotLayout()->insertRow(0);
  plot->plotLayout()->addElement(
      0, 0, new QCPTextElement(plot, title, QFont(plot->font().family(), 10, QFont::Bold)));
  plot->xAxis->setLabel(xLabel);
  plot->yAxis->setLabel(yLabel);
  plot->setMinimumSize(240, 180);
  return plot;
}

// Tick labels with the decimals the axis's span needs: 1000.00012 to 1000.00018 shows
// "1000.00014", not "1000".
void FitDecimals(QCPAxis* axis) {
  const double span = axis->range().size();
  const int decimals =
      span > 0 ? std::clamp(1 - static_cast<int>(std::floor(std::log10(span / 5))), 0, 12) : 3;
  axis->setNumberFormat(QStringLiteral("f"));
  axis->setNumberPrecision(decimals);
}

// A flat series still gets a visible span around its value.
void PadFlatRange(QCPAxis* axis) {
  const QCPRange range = axis->range();
  if (range.size() > 0) return;
  const double pad = std::max(std::abs(range.center()) * 1e-9, 1e-9);
  axis->setRange(range.center() - pad, range.center() + pad);
}

QCPGraph* AddDeviation(QCustomPlot* plot, const QString& name, const QColor& color,
                       QCPScatterStyle::ScatterShape shape) {
  QCPGraph* graph = plot->addGraph();
  graph->setName(name);
  graph->setPen(QPen(color, 1.5));
  graph->setScatterStyle(QCPScatterStyle(shape, color, color, 6));
  return graph;
}

QCPErrorBars* AddErrorBars(QCustomPlot* plot, QCPGraph* graph, const QColor& color) {
  auto* bars = new QCPErrorBars(plot->xAxis, plot->yAxis);
  bars->removeFromLegend();
  bars->setDataPlottable(graph);
  bars->setPen(QPen(color, 1));
  return bars;
}

}  // namespace

TrendPlot::TrendPlot(QWidget* parent)
    : Plot(MakePlot(parent, QStringLiteral("Trend"), QStringLiteral("time"),
                    QStringLiteral("frequency (Hz)"))),
      Readings(Plot->addGraph()) {
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
  Plot->xAxis->setTicker(ticker);
  // A day of points drawn as one plain line, thinned by QCustomPlot to a few per pixel column:
  // markers and antialiasing would cost more than the rest of the window.
  Readings->setPen(QPen(ReadingColor, 1));
  Readings->setAntialiased(false);
  Readings->setAdaptiveSampling(true);
}

void TrendPlot::Append(double time, double hz, double oldest) {
  Readings->addData(time, hz);
  Readings->data()->removeBefore(oldest);
}

void TrendPlot::Clear() {
  Readings->data()->clear();
  Refresh();
}

void TrendPlot::Refresh() {
  Plot->rescaleAxes();
  PadFlatRange(Plot->yAxis);
  Plot->yAxis->scaleRange(1.1);
  FitDecimals(Plot->yAxis);
  Plot->replot(QCustomPlot::rpQueuedReplot);
}

HistogramPlot::HistogramPlot(QWidget* parent)
    : Plot(MakePlot(parent, QStringLiteral("Histogram"), QStringLiteral("frequency \u2212 mean (Hz)"),
                    QStringLiteral("readings"))),
      Bars(new QCPBars(Plot->xAxis, Plot->yAxis)) {
  Bars->setPen(QPen(ReadingColor.darker(130)));
  Bars->setBrush(ReadingColor.lighter(150));
  Bars->setWidthType(QCPBars::wtPlotCoords);
  // Offsets from the mean: "2·10^-7" where the frequency itself would need eleven digits.
  Plot->xAxis->setNumberFormat(QStringLiteral("gb"));
  Plot->xAxis->setNumberPrecision(2);
  Plot->xAxis->ticker()->setTickCount(4);
}

int HistogramBins(size_t count) {
  return std::clamp(static_cast<int>(std::lround(std::sqrt(static_cast<double>(count)))), 1, 40);
}

void HistogramPlot::Show(std::span<const double> hz) {
  QVector<double> centres, counts;
  if (!hz.empty()) {
    const auto [low, high] = std::minmax_element(hz.begin(), hz.end());
    const double mean = Summarise(hz).Mean;
    const int bins = *high > *low ? HistogramBins(hz.size()) : 1;
    const double width = *high > *low ? (*high - *low) / bins : std::max(std::abs(*low) * 1e-9, 1e-9);
    counts.fill(0, bins);
    for (const double v : hz) ++counts[std::min(bins - 1, static_cast<int>((v - *low) / width))];
    for (int b = 0; b < bins; ++b) centres.append(*low - mean + (b + 0.5) * width);
    Bars->setWidth(width);
  }
  Bars->setData(centres, counts, true);
  Plot->rescaleAxes();
  PadFlatRange(Plot->xAxis);
  Plot->xAxis->scaleRange(1.1);
  Plot->yAxis->setRangeLower(0);
  Plot->yAxis->setRangeUpper(Plot->yAxis->range().upper * 1.1 + 1);
  Plot->replot(QCustomPlot::rpQueuedReplot);
}

DeviationPlot::DeviationPlot(QWidget* parent)
    : Plot(MakePlot(parent, QStringLiteral("Allan deviation"), QStringLiteral("tau (s)"),
                    QStringLiteral("deviation of f / f0"))),
      Adev(AddDeviation(Plot, QStringLiteral("ADEV (overlapping)"), AdevColor, QCPScatterStyle::ssCircle)),
      AdevBars(AddErrorBars(Plot, Adev, AdevColor)),
      Mdev(AddDeviation(Plot, QStringLiteral("MDEV"), MdevColor, QCPScatterStyle::ssSquare)),
      MdevBars(AddErrorBars(Plot, Mdev, MdevColor)) {
  for (QCPAxis* axis : {Plot->xAxis, Plot->yAxis}) {
    axis->setScaleType(QCPAxis::stLogarithmic);
    axis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    axis->setNumberFormat(QStringLiteral("eb"));
    axis->setNumberPrecision(0);
  }
  Plot->legend->setVisible(true);
  Plot->legend->setFont(QFont(Plot->font().family(), 8));
  // White noise falls to the right: the lower left stays free.
  Plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignLeft);
}

void DeviationPlot::Show(std::span<const double> x, double tau0) {
  QVector<double> taus, adev, adevError, mtaus, mdev, mdevError;
  const auto values = static_cast<int64_t>(x.size()) - 1;
  for (const int64_t m : values < 2 ? std::vector<int64_t>{} : OctaveFactors(values)) {
    const double tau = static_cast<double>(m) * tau0;
    // The simple 1-sigma estimate: sigma / sqrt(N / m) for N values averaged m at a time.
    const double averages = std::floor(static_cast<double>(values) / static_cast<double>(m));
    if (const auto sigma = OverlappingAllanDeviation(x, m, tau0); sigma && *sigma > 0) {
      taus.append(tau);
      adev.append(*sigma);
      adevError.append(*sigma / std::sqrt(averages));
    }
    if (const auto sigma = ModifiedAllanDeviation(x, m, tau0); sigma && *sigma > 0) {
      mtaus.append(tau);
      mdev.append(*sigma);
      mdevError.append(*sigma / std::sqrt(averages));
    }
  }
  Adev->setData(taus, adev, true);
  AdevBars->setData(adevError);
  Mdev->setData(mtaus, mdev, true);
  MdevBars->setData(mdevError);
  if (!taus.isEmpty() || !mtaus.isEmpty()) {
    // Whole decades around the points, the top of the bars included (a single point too).
    const auto decades = [](QCPAxis* axis, double low, double high) {
      axis->setRange(std::pow(10, std::floor(std::log10(low) - 0.3)),
                     std::pow(10, std::ceil(std::log10(high) + 0.3)));
    };
    const QVector<double>& allTaus = taus.size() >= mtaus.size() ? taus : mtaus;
    decades(Plot->xAxis, allTaus.front(), allTaus.back());
    double low = 1e300, high = 0;
    for (qsizetype i = 0; i < adev.size(); ++i) {
      low = std::min(low, adev[i]);
      high = std::max(high, adev[i] + adevError[i]);
    }
    for (qsizetype i = 0; i < mdev.size(); ++i) {
      low = std::min(low, mdev[i]);
      high = std::max(high, mdev[i] + mdevError[i]);
    }
    decades(Plot->yAxis, low, high);
  }
  Plot->replot(QCustomPlot::rpQueuedReplot);
}

std::vector<QString> SavePlot(QCustomPlot& plot, const QString& base) {
  std::vector<QString> failed;
  const int width = std::max(plot.width(), 640);
  const int height = std::max(plot.height(), 400);
  const QString png = base + QStringLiteral(".png");
  if (!plot.savePng(png, width, height)) failed.push_back(png);

  const QString svg = base + QStringLiteral(".svg");
  QFile::remove(svg);  // so that an old file cannot pass for a new one
  QSvgGenerator generator;
  generator.setFileName(svg);
  generator.setSize(QSize(width, height));
  generator.setViewBox(QRect(0, 0, width, height));
  generator.setTitle(plot.objectName());
  QCPPainter painter;
  if (painter.begin(&generator)) {
    plot.toPainter(&painter, width, height);
    painter.end();
  }
  if (!QFileInfo(svg).exists() || QFileInfo(svg).size() == 0) failed.push_back(svg);
  return failed;
}

}  // namespace Tavric
