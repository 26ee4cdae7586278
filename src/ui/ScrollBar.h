#pragma once

// A horizontal scroll bar whose keys move it as a desktop scroll bar does: Right and Down one
// small step up, Left and Up one down, Page Down and Page Up one large step. (Qt's own bar
// takes Right as a step down.)

#include <QScrollBar>

namespace Tavric {

class TScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit TScrollBar(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace Tavric
