#include "ui/HelpViewer.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/AppInfo.h"

namespace Tavric {

THelpViewer::THelpViewer(QWidget* parent) : QWidget(parent, Qt::Window), Browser_(new QTextBrowser(this)) {
  setWindowTitle(QString::fromUtf8(AppTitle));
  // Closing the help must not end the program, and the program's end closes the help.
  setAttribute(Qt::WA_QuitOnClose, false);
  Browser_->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Browser_);
  resize(560, 480);
}

void THelpViewer::ShowContents() {
  Browser_->setSource(QUrl(QString::fromUtf8(HelpDocument)));
  Browser_->home();
  show();
  raise();
  activateWindow();
}

}  // namespace Tavric
