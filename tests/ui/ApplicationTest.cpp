/*
 * Checks that TApplication catches an exception thrown while a posted event is handled, passes its
 * message to the error reporter, and goes on delivering the events queued after it.
 */
#include <gtest/gtest.h>
#include <QEvent>
#include <QObject>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/Application.h"

namespace Tavric {
namespace {

class Thrower : public QObject {
 public:
  // Counts every User event delivered, including the one that throws.
  int Handled = 0;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ++Handled;
    // Only the first event throws, so a count of 2 proves that the second event was still
    // delivered.
    if (Handled == 1) throw std::runtime_error("Floating point division by zero");
    return true;
  }
};

TEST(Application, AnExceptionFromAnyEventGoesToTheErrorBoxAndTheLoopGoesOn) {
  int argc = 1;
  char name[] = "ui_application_test";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication application(argc, argv);
  std::vector<std::string> shown;
  // Collects each reported text so that the test can check that exactly one report arrived, with
  // the exception's message.
  application.SetErrorReporter([&](const std::string& text) { shown.push_back(text); });

  Thrower receiver;
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  // Both events are queued before this one call, so the second is handled by the same pass after
  // the first has thrown.
  QCoreApplication::processEvents();
  EXPECT_EQ(receiver.Handled, 2);
  EXPECT_EQ(shown, std::vector<std::string>{"Floating point division by zero"});
}

}  // namespace
}  // namespace Tavric
