#pragma once

// The input's magnitude spectrum: a Hann-windowed transform of each buffer, in dB against a full
// scale sine (dBFS), on a linear or logarithmic frequency axis, with markers on the measured
// frequency and its harmonics up to half the sample rate. It shows the noise floor that the
// warnings speak of.

#include <fftw3.h>

#include <memory>
#include <optional>
#include <span>
#include <vector>

class QAction;
class QCustomPlot;
class QCPGraph;
class QCPItemStraightLine;
class QWidget;

namespace Tavric {

class PlotInteraction;

// The magnitude spectrum of `samples` (16-bit sample units) in dBFS, one value per bin from 0 Hz
// to half the sample rate. Plans once for its length; allocates nothing per call.
class MagnitudeSpectrum {
 public:
  explicit MagnitudeSpectrum(size_t length);
  ~MagnitudeSpectrum();
  MagnitudeSpectrum(const MagnitudeSpectrum&) = delete;
  MagnitudeSpectrum& operator=(const MagnitudeSpectrum&) = delete;

  // Takes the first `Length()` samples (fewer are padded with zeros).
  std::span<const double> Transform(std::span<const double> samples);
  [[nodiscard]] size_t Length() const { return Window.size(); }

 private:
  std::vector<double> Window;
  double* Input;
  fftw_complex* Output;
  fftw_plan Plan;
  std::vector<double> Dbfs;
};

class SpectrumPlot {
 public:
  static constexpr int MaxHarmonics = 10;  // the measured frequency is the first

  SpectrumPlot(QWidget* parent, size_t length);
  // Draws the spectrum of one buffer at `sampleRate`, with markers at `measuredHz` and its
  // harmonics when there is a reading.
  void Show(std::span<const double> samples, double sampleRate, std::optional<double> measuredHz);
  void SetLogarithmic(bool logarithmic);

  // The frequencies of the markers last drawn.
  [[nodiscard]] const std::vector<double>& Markers() const { return MarkerHz; }
  QCustomPlot* const Plot;
  PlotInteraction* const Interaction;
  QAction* const LogarithmicItem;

 private:
  void FitAxes();
  QCPGraph* const Magnitudes;
  MagnitudeSpectrum Spectrum;
  std::vector<QCPItemStraightLine*> Lines;  // made once
  std::vector<double> MarkerHz;
  double Nyquist = 0;
};

}  // namespace Tavric
