#pragma once

// A plain window that shows the help document built into the program, at its beginning.

#include <QWidget>

class QTextBrowser;

namespace Tavric {

class THelpViewer : public QWidget {
  Q_OBJECT

 public:
  explicit THelpViewer(QWidget* parent);

  // Shows the document from its top and brings the window to the front.
  void ShowContents();

  [[nodiscard]] QTextBrowser& Browser() { return *Browser_; }

 private:
  QTextBrowser* Browser_;
};

}  // namespace Tavric
