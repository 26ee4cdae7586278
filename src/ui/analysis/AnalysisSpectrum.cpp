/*
 * MagnitudeSpectrum owns an FFTW real-to-complex plan and its buffers, made once for a fixed
 * length, and turns each buffer into dBFS per bin through a Hann window. SpectrumPlot runs one
 * buffer per Show through it and puts bins 1 onward on the graph, reusing the points while the bin
 * count holds. It places up to MaxHarmonics vertical markers at multiples of the measured
 * frequency below Nyquist and lets the plot interaction refit the axes through FitAxes. The
 * logarithmic action switches the x scale and its ticker.
 */
#include "ui/analysis/AnalysisSpectrum.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/analysis/PlotInteraction.h"
#include "ui/analysis/QCustomPlotInclude.h"

namespace Tavric {

namespace {

// The magnitude of a full-scale 16-bit sample.
constexpr double FullScale = 32768;
constexpr double FloorDb = -200;  // what an exact zero shows as
const QColor SpectrumColor(0, 90, 170);
const QColor MarkerColor(200, 80, 0);

}  // namespace

MagnitudeSpectrum::MagnitudeSpectrum(size_t length)
    : Window(length),
      Input(fftw_alloc_real(length)),
      Output(fftw_alloc_complex(length / 2 + 1)),
      Plan(fftw_plan_dft_r2c_1d(static_cast<int>(length), Input, Output, FFTW_ESTIMATE)),
      Dbfs(length / 2 + 1) {
  // Periodic Hann window; its sum is N/2, which gives the 4 / N in Transform. Example N = 4: 0,
  // 0.5, 1, 0.5, sum 2.
  for (size_t n = 0; n < length; ++n)
    Window[n] =
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(length));
}

// The plan is destroyed before the buffers it was made on are freed.
MagnitudeSpectrum::~MagnitudeSpectrum() {
  fftw_destroy_plan(Plan);
  fftw_free(Output);
  fftw_free(Input);
}

std::span<const double> MagnitudeSpectrum::Transform(std::span<const double> samples) {
  const size_t length = Window.size();
  // Longer input is cut at the window's length; shorter input is zero-padded by the fill below.
  const size_t count = std::min(samples.size(), length);
  for (size_t n = 0; n < count; ++n) Input[n] = samples[n] * Window[n];
  std::fill(Input + count, Input + length, 0.0);
  fftw_execute(Plan);
  // A full-scale sine's bin reads 0 dB: its amplitude is |X| 2 / sum(window) = |X| 4 / N.
  const double norm = 4.0 / (static_cast<double>(length) * FullScale);
  for (size_t k = 0; k < Dbfs.size(); ++k) {
    // Example: a sine of amplitude 32768 gives |X| of about 32768 N / 4, a magnitude of 1 and 0
    // dB; half that amplitude reads about -6 dB.
    const double magnitude = std::hypot(Output[k][0], Output[k][1]) * norm;
    // A zero magnitude would give log10 of minus infinity, so it is clamped to the floor like any
    // tinier value.
    Dbfs[k] = magnitude > 0 ? std::max(20 * std::log10(magnitude), FloorDb) : FloorDb;
  }
  return Dbfs;
}

// The initialisers depend on declaration order: LogarithmicItem uses Interaction's menu, and
// Interaction uses Plot.
SpectrumPlot::SpectrumPlot(QWidget* parent, size_t length)
    : Plot(new QCustomPlot(parent)),
      Interaction(new PlotInteraction(*Plot, [this] { FitAxes(); })),
      LogarithmicItem(Interaction->Menu->addAction(QStringLiteral("Logarithmic frequency axis"))),
      Magnitudes(Plot->addGraph()),
      Spectrum(length) {
  Plot->setObjectName(QStringLiteral("Spectrum"));
  Plot->plotLayout()->insertRow(0);
  Plot->plotLayout()->addElement(
      0, 0,
      new QCPTextElement(Plot, QStringLiteral("Spectrum"), QFont(Plot->font().family(), 10, QFont::Bold)));
  Plot->xAxis->setLabel(QStringLiteral("frequency (Hz)"));
  Plot->yAxis->setLabel(QStringLiteral("magnitude (dBFS)"));
  Plot->setMinimumSize(180, 140);
  Magnitudes->setPen(QPen(SpectrumColor, 1));
  Magnitudes->setAntialiased(false);
  Magnitudes->setAdaptiveSampling(true);
  // The markers are made once and hidden, and Show only moves and shows them: the first is solid,
  // the harmonics are dashed.
  for (int h = 0; h < MaxHarmonics; ++h) {
    auto* line = new QCPItemStraightLine(Plot);
    line->setPen(QPen(MarkerColor, 1, h == 0 ? Qt::SolidLine : Qt::DashLine));
    line->setVisible(false);
    Lines.push_back(line);
  }
  MarkerHz.reserve(MaxHarmonics);
  LogarithmicItem->setCheckable(true);
  // setChecked inside SetLogarithmic emits toggled only on a change, so this connection does not
  // loop.
  QObject::connect(LogarithmicItem, &QAction::toggled, Plot, [this](bool on) { SetLogarithmic(on); });
}

void SpectrumPlot::SetLogarithmic(bool logarithmic) {
  LogarithmicItem->setChecked(logarithmic);
  Plot->xAxis->setScaleType(logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
  if (logarithmic)
    Plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
  else
    Plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
  Interaction->Reset();
}

void SpectrumPlot::FitAxes() {
  const bool logarithmic = Plot->xAxis->scaleType() == QCPAxis::stLogarithmic;
  // A logarithmic axis cannot start at 0, so it starts at 10 Hz; the 20 Hz minimum keeps the range
  // open before the first Show, while Nyquist is still 0.
  Plot->xAxis->setRange(logarithmic ? 10 : 0, std::max(Nyquist, 20.0));
  Plot->yAxis->setRange(-160, 10);
}

void SpectrumPlot::Show(std::span<const double> samples, double sampleRate,
                        std::optional<double> measuredHz) {
  const std::span<const double> dbfs = Spectrum.Transform(samples);
  // Example: 48 000 Hz over 4096 points gives bins 11.72 Hz apart.
  const double binHz = sampleRate / static_cast<double>(Spectrum.Length());
  Nyquist = sampleRate / 2;
  // Bin 0 (DC) has no place on a logarithmic axis; it starts from bin 1.
  QSharedPointer<QCPGraphDataContainer> data = Magnitudes->data();
  // The keys are rebuilt only when the bin count changes; the true flag tells QCustomPlot the keys
  // are already sorted.
  if (data->size() != static_cast<int>(dbfs.size()) - 1) {
    QVector<double> keys, values;
    for (size_t k = 1; k < dbfs.size(); ++k) {
      keys.append(static_cast<double>(k) * binHz);
      values.append(dbfs[k]);
    }
    Magnitudes->setData(keys, values, true);
  } else {
    auto point = data->begin();
    for (size_t k = 1; k < dbfs.size(); ++k, ++point) point->value = dbfs[k];
  }
  MarkerHz.clear();
  for (int h = 0; h < MaxHarmonics; ++h) {
    const double hz = measuredHz ? *measuredHz * (h + 1) : 0;
    // The harmonics rise with h, so the shown markers form a prefix. Example: 5 kHz at 48 000 Hz
    // shows 5, 10, 15 and 20 kHz and hides 25 kHz and above.
    const bool shown = measuredHz && *measuredHz > 0 && hz < Nyquist;
    Lines[h]->setVisible(shown);
    if (!shown) continue;
    MarkerHz.push_back(hz);
    // Two points at the same frequency make the straight line vertical.
    Lines[h]->point1->setCoords(hz, 0);
    Lines[h]->point2->setCoords(hz, 1);
  }
  Interaction->Fit();
  // A queued replot merges the repeated Shows before the next turn of the event loop into one
  // draw.
  Plot->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace Tavric
