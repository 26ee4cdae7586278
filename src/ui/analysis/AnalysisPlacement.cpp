#include "ui/analysis/AnalysisPlacement.h"

#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <string>

namespace Tavric {

namespace {

const QString GeometryKey = QStringLiteral("Analysis/Geometry");
const QString GateKey = QStringLiteral("Analysis/GateSeconds");
const QString NominalKey = QStringLiteral("Analysis/Nominal");
const QString MethodKey = QStringLiteral("Analysis/Method");
const QString FunctionKey = QStringLiteral("Analysis/Function");
const QString OpenKey = QStringLiteral("Analysis/Open");

QSettings Preferences() {
  return QSettings(QStringLiteral("Tavric"), QStringLiteral("Tavric"));
}

}  // namespace

QRect PlaceBeside(const QRect& mainFrame, QSize size, const QRect& available) {
  // The free strips of the screen on each side of the main window, in order of preference, and
  // whether the window goes to the strip's far end (against the main window on the left and above).
  struct Strip {
    QRect Area;
    bool AtFarEnd;
  };
  const Strip strips[] = {
      {QRect(QPoint(mainFrame.right() + 1, available.top()), available.bottomRight()), false},
      {QRect(available.topLeft(), QPoint(mainFrame.left() - 1, available.bottom())), true},
      {QRect(QPoint(available.left(), mainFrame.bottom() + 1), available.bottomRight()), false},
      {QRect(available.topLeft(), QPoint(available.right(), mainFrame.top() - 1)), true},
  };
  const auto place = [&](const Strip& strip) {
    const QRect& area = strip.Area;
    const QSize fitted = size.boundedTo(area.size());
    const bool beside = area.height() == available.height();  // left or right of the main window
    // Against the main window across the strip, level with it along the strip where it allows.
    int x = beside ? (strip.AtFarEnd ? area.right() - fitted.width() + 1 : area.left()) : mainFrame.left();
    int y = beside ? mainFrame.top() : (strip.AtFarEnd ? area.bottom() - fitted.height() + 1 : area.top());
    x = std::clamp(x, area.left(), area.right() - fitted.width() + 1);
    y = std::clamp(y, area.top(), area.bottom() - fitted.height() + 1);
    return QRect(QPoint(x, y), fitted);
  };
  for (const Strip& strip : strips)
    if (strip.Area.width() >= size.width() && strip.Area.height() >= size.height()) return place(strip);
  // None holds it whole: the strip where it keeps the most of its size.
  const auto kept = [&](const Strip& strip) {
    if (!strip.Area.isValid()) return int64_t{0};
    const QSize fitted = size.boundedTo(strip.Area.size());
    return int64_t{fitted.width()} * fitted.height();
  };
  const Strip* best = &strips[0];
  for (const Strip& strip : strips)
    if (kept(strip) > kept(*best)) best = &strip;
  return place(*best);
}

AnalysisPreferences LoadAnalysisPreferences() {
  const QSettings settings = Preferences();
  AnalysisPreferences preferences;
  preferences.Geometry = settings.value(GeometryKey).toByteArray();
  preferences.GateSeconds = settings.value(GateKey, 1.0).toDouble();
  preferences.Nominal = settings.value(NominalKey).toString();
  preferences.Used =
      MethodFromString(settings.value(MethodKey).toString().toStdString()).value_or(Method::Auto);
  preferences.Function = CounterFunctionFromString(settings.value(FunctionKey).toString().toStdString())
                             .value_or(CounterFunction::Frequency);
  preferences.Open = settings.value(OpenKey, false).toBool();
  return preferences;
}

void SaveAnalysisPreferences(const AnalysisPreferences& preferences) {
  QSettings settings = Preferences();
  settings.setValue(GeometryKey, preferences.Geometry);
  settings.setValue(GateKey, preferences.GateSeconds);
  settings.setValue(NominalKey, preferences.Nominal);
  settings.setValue(MethodKey, QString::fromUtf8(std::string(ToString(preferences.Used)).c_str()));
  settings.setValue(FunctionKey, QString::fromStdString(std::string(ToString(preferences.Function))));
  settings.setValue(OpenKey, preferences.Open);
}

void RememberAnalysisOpen(bool open) {
  Preferences().setValue(OpenKey, open);
}

void PlaceAnalysisWindow(QWidget& window, const QWidget& mainWindow, const QByteArray& geometry) {
  const QRect mainFrame = mainWindow.frameGeometry();
  if (!geometry.isEmpty() && window.restoreGeometry(geometry)) {
    const QRect frame = window.frameGeometry();
    const QScreen* screen = mainWindow.screen();
    if (!frame.intersects(mainFrame) && screen != nullptr && screen->availableGeometry().contains(frame))
      return;
  }
  const QScreen* screen = mainWindow.screen();
  if (screen == nullptr) return;
  // The decoration's size is known only once shown; before, the frame is the widget.
  const QSize decoration = window.frameGeometry().size() - window.geometry().size();
  const QRect frame = PlaceBeside(mainFrame, window.size() + decoration, screen->availableGeometry());
  window.resize(frame.size() - decoration);
  window.move(frame.topLeft());
}

}  // namespace Tavric
