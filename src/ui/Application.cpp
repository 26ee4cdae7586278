/*
 * Names the program, gives it its icon, and sends each event through Guarded, so a throwing
 * handler is shown by Reporter rather than crossing the event loop.
 */
#include "ui/Application.h"

#include <QIcon>

#include "ui/AppInfo.h"

namespace Tavric {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), Reporter([](const std::string& text) { ShowErrorBox(nullptr, text); }) {
  setApplicationName(QStringLiteral("tavric"));
  setDesktopFileName(QStringLiteral("tavric"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/tavric.png")));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  // When the handler throws, handled stays false, and that is what Qt gets back.
  Guarded(Reporter, [&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace Tavric
