#pragma once

// A horizontal bar filled from the left in proportion to its value, with the share of its range
// in whole percent as centred text: the input-level indicator.

#include <QRegion>
#include <QWidget>
#include <cstdint>

namespace Tavric {

// 0x00BBGGRR, the colour order the rest of the program uses.
[[nodiscard]] QColor ColorFromBgr(uint32_t bgr);

class TGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  [[nodiscard]] int32_t MinValue() const { return MinValue_; }
  [[nodiscard]] int32_t MaxValue() const { return MaxValue_; }
  [[nodiscard]] int32_t Progress() const { return Progress_; }
  [[nodiscard]] uint32_t ForeColor() const { return ForeColor_; }
  [[nodiscard]] uint32_t BackColor() const { return BackColor_; }

  // The range keeps MinValue <= MaxValue; Progress is held within it.
  void SetMinValue(int32_t value);
  void SetMaxValue(int32_t value);
  void SetProgress(int32_t value);
  void SetForeColor(uint32_t color);
  void SetBackColor(uint32_t color);
  // Progress and both colours at once.
  void SetLevel(int32_t progress, uint32_t foreColor, uint32_t backColor);

  // The whole percent shown: the share of Progress within the range, truncated.
  [[nodiscard]] int PercentDone() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Repaints only when what is drawn changed: the percentage or a colour.
  void RefreshPercent();
  void ChangeColor(uint32_t& field, uint32_t color);

  int32_t MinValue_ = 0;
  int32_t MaxValue_ = 100;
  int32_t Progress_ = 0;
  uint32_t ForeColor_ = 0x000000;  // black
  uint32_t BackColor_ = 0xFFFFFF;  // white
  int ShownPercent_ = 0;
  // Handed to update(): Qt keeps a shared copy as the dirty area, where a plain update() would
  // cost it a new region at every change of the level.
  QRegion WholeArea_;
};

}  // namespace Tavric
