#pragma once

// An offscreen platform with two screens side by side, the left (the primary) at device pixel
// ratio 1 and the right at 2, for tests that put a window on either screen or move it across.
// A test program opts in with one object at namespace scope, made before main makes the
// application:
//
//   const Tavric::TwoRatioScreens Screens;

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryFile>

namespace Tavric {

class TwoRatioScreens {
 public:
  TwoRatioScreens() {
    // The platform reads its screens from this file while the application is made.
    Config.open();
    Config.write(R"({"screens": [
      {"name": "Ratio1", "x": 0, "y": 0, "width": 800, "height": 800, "dpr": 1},
      {"name": "Ratio2", "x": 800, "y": 0, "width": 1600, "height": 1600, "dpr": 2}]})");
    Config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + Config.fileName().toLocal8Bit());
  }

  // The screen of that ratio, 1 or 2.
  static QScreen* At(qreal ratio) {
    for (QScreen* screen : QGuiApplication::screens()) {
      if (screen->devicePixelRatio() == ratio) return screen;
    }
    return nullptr;
  }

 private:
  QTemporaryFile Config;
};

}  // namespace Tavric
