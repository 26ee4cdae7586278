#pragma once

// The read-out's place in the window: shows the drawing surface unscaled and nothing before the
// first drawing, so the window's background shows through until then.

#include <QRegion>
#include <QWidget>

#include "display/QtCanvas.h"

namespace Tavric {

class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  // The surface to draw on; call Changed() when done.
  [[nodiscard]] Canvas& Surface() { return Surface_; }
  void Changed();

  [[nodiscard]] bool HasPicture() const { return HasPicture_; }
  [[nodiscard]] const QImage& Picture() const { return Surface_.Image(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Painted straight from the surface: a copy of it would copy every pixel, as it is being drawn on.
  QtCanvas Surface_;
  // Handed to update(): Qt keeps a shared copy as the dirty area, where a rectangle would cost it
  // a new region for every reading.
  const QRegion WholeArea;
  bool HasPicture_ = false;
};

}  // namespace Tavric
