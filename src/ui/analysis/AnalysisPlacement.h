#pragma once

// Where the Analysis window goes and what it keeps between runs. It opens beside the main window
// on the main window's screen, never over it: right of it where there is room, else left, below
// or above; when none holds its size, shrunk into the one where it keeps the most of it. Its place and size,
// gate time, nominal frequency, function, method and whether it was open are kept in the desktop's
// preferences (~/.config/Tavric/Tavric.conf), not in the settings file.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <optional>

#include "highres/Method.h"
#include "highres/functions/CounterFunction.h"

class QWidget;

namespace Tavric {

// A frame of `size` (its decoration included) beside `mainFrame` within `available`.
[[nodiscard]] QRect PlaceBeside(const QRect& mainFrame, QSize size, const QRect& available);

struct AnalysisPreferences {
  QByteArray Geometry;  // QWidget::saveGeometry; empty before the first close
  double GateSeconds = 1;
  QString Nominal;  // as typed; empty: the mean
  Method Used = Method::Auto;
  CounterFunction Function = CounterFunction::Frequency;
  bool Open = false;
};

[[nodiscard]] AnalysisPreferences LoadAnalysisPreferences();
void SaveAnalysisPreferences(const AnalysisPreferences& preferences);
// Only whether the window is open: the main window says so when it closes.
void RememberAnalysisOpen(bool open);

// Puts `window` where it was, when that place is still on a screen and clear of `mainWindow`;
// else beside `mainWindow`.
void PlaceAnalysisWindow(QWidget& window, const QWidget& mainWindow, const QByteArray& geometry);

}  // namespace Tavric
