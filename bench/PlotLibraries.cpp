// The trend plot's work in each candidate library: 86 400 points (a day at one reading a
// second), then one point appended a time, the oldest dropped, the axes rescaled and the plot
// drawn into an 800 x 300 image. Built once per library by bench/plot-libraries.sh, which runs
// each in a process of its own so the memory figures do not mix.
//
// Prints: LIBRARY FILL_MS APPEND_MS_PER_POINT RSS_BEFORE_MB RSS_AFTER_MB

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#if defined(PLOT_QCUSTOMPLOT)
#include <qcustomplot.h>
#elif defined(PLOT_QTCHARTS)
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#else
#error "build with PLOT_QCUSTOMPLOT or PLOT_QTCHARTS"
#endif

namespace {

constexpr int Points = 86400;
constexpr int Appends = 200;
using Clock = std::chrono::steady_clock;

double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

double Reading(int i) {
  return 1000 + 0.001 * i / 3600.0 + 1e-5 * std::sin(i * 0.37);
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

#if defined(PLOT_QCUSTOMPLOT)
const char* const Name = "QCustomPlot";
struct Plot {
  QCustomPlot Widget;
  QCPGraph* Graph = Widget.addGraph();
  void Fill() {
    for (int i = 0; i < Points; ++i) Graph->addData(i, Reading(i));
  }
  void Append(int i) {
    Graph->addData(i, Reading(i));
    Graph->data()->removeBefore(i - Points + 1);
    Widget.rescaleAxes();
    Widget.replot(QCustomPlot::rpImmediateRefresh);
  }
};
#else
const char* const Name = "QtCharts";
struct Plot {
  QChartView Widget{new QChart};
  QLineSeries* Series = new QLineSeries;
  QValueAxis* X = new QValueAxis;
  QValueAxis* Y = new QValueAxis;
  double Low = 1e300, High = -1e300;
  Plot() {
    Widget.chart()->addSeries(Series);
    Widget.chart()->addAxis(X, Qt::AlignBottom);
    Widget.chart()->addAxis(Y, Qt::AlignLeft);
    Series->attachAxis(X);
    Series->attachAxis(Y);
    Widget.chart()->legend()->hide();
  }
  QList<QPointF> Data;
  void Fill() {
    Data.reserve(Points + 1);
    for (int i = 0; i < Points; ++i) Data.append(QPointF(i, Reading(i)));
    Series->replace(Data);
  }
  // One replace() of the whole list: appending and removing through the series would redraw
  // the path twice a point, which costs more.
  void Append(int i) {
    Data.removeFirst();
    Data.append(QPointF(i, Reading(i)));
    Series->replace(Data);
    // The axes follow the data by hand: Qt Charts has no rescale.
    Low = std::min(Low, Reading(i));
    High = std::max(High, Reading(i));
    X->setRange(i - Points + 1, i);
    Y->setRange(Low, High);
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const double before = ResidentMb();
  Plot plot;
  plot.Widget.resize(800, 300);
  QImage image(800, 300, QImage::Format_ARGB32_Premultiplied);

  auto start = Clock::now();
  plot.Fill();
  {
    QPainter painter(&image);
    plot.Widget.render(&painter);
  }
  const double fill = Milliseconds(Clock::now() - start);

  start = Clock::now();
  for (int i = Points; i < Points + Appends; ++i) {
    plot.Append(i);
    QPainter painter(&image);
    plot.Widget.render(&painter);
  }
  const double append = Milliseconds(Clock::now() - start) / Appends;
  std::printf("%s %.1f %.3f %.1f %.1f\n", Name, fill, append, before, ResidentMb());
  return 0;
}
