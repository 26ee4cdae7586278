#include "ui/ErrorBox.h"

#include <QMessageBox>
#include <QPointer>

#include "ui/AppInfo.h"

namespace Tavric {

ErrorReporter QtErrorBox(QWidget* parent) {
  return [guardedParent = QPointer<QWidget>(parent)](const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(AppTitle), QString::fromStdString(text),
                    QMessageBox::Ok, guardedParent.data());
    box.exec();
  };
}

}  // namespace Tavric
