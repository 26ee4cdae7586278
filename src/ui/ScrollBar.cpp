/*
 * Rebinds the arrow and page keys of a horizontal scroll bar to explicit step actions and passes
 * every other key to Qt's handling.
 */
#include "ui/ScrollBar.h"

#include <QKeyEvent>

namespace Tavric {

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

void TScrollBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
      triggerAction(SliderSingleStepAdd);
      break;
    case Qt::Key_Left:
    case Qt::Key_Up:
      triggerAction(SliderSingleStepSub);
      break;
    case Qt::Key_PageDown:
      triggerAction(SliderPageStepAdd);
      break;
    case Qt::Key_PageUp:
      triggerAction(SliderPageStepSub);
      break;
    // Other keys keep Qt's behaviour and its own accept or ignore, so the event is not accepted
    // here.
    default:
      QScrollBar::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace Tavric
