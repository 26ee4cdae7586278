/*
 * Checks the error box's title, text, icon and parent by catching the modal dialog that
 * ShowErrorBox opens and pressing OK to close it.
 */
#include "ui/ErrorBox.h"

#include <gtest/gtest.h>

#include <QMessageBox>

#include "platform/dialogs/ModalDriver.h"
#include "ui/AppInfo.h"

namespace Tavric {
namespace {

TEST(ErrorBox, ShowsTheTextUnderTheTitleWithAnErrorIconOverItsParent) {
  QWidget window;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* parent = nullptr;
  // Set up before ShowErrorBox runs, since the box is modal; the callback copies the fields and
  // then presses OK so that the call can return.
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    parent = box->parentWidget();
    Press(box, QDialogButtonBox::Ok);
  });
  ShowErrorBox(&window, "Calibration : no frequency measured yet (division by zero)");
  EXPECT_EQ(title, QString::fromUtf8(AppTitle));
  EXPECT_EQ(text, "Calibration : no frequency measured yet (division by zero)");
  EXPECT_EQ(icon, QMessageBox::Critical);
  // The box must be owned by the given window, not shown without a parent.
  EXPECT_EQ(parent, &window);
}

}  // namespace
}  // namespace Tavric
