/*
 * Shows the text in a modal critical box titled AppTitle with one Ok button; exec blocks until it
 * is closed.
 */
#include "ui/ErrorBox.h"

#include <QMessageBox>

#include "ui/AppInfo.h"

namespace Tavric {

void ShowErrorBox(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(AppTitle), QString::fromStdString(text),
                  QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace Tavric
