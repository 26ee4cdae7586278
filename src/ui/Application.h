#pragma once

// The application object: a QApplication that keeps an exception from crossing the event loop
// and shows it in the error box instead, so the program goes on running.

#include <QApplication>

#include "ui/ErrorBox.h"

namespace Tavric {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // The error box by default.
  void SetErrorReporter(ErrorReporter reporter) { Reporter = std::move(reporter); }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  ErrorReporter Reporter;
};

}  // namespace Tavric
