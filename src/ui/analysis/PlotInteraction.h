#pragma once

// What a user does with a plot: the wheel zooms and a drag pans, both axes over the plot area and
// one axis over that axis; a double-click goes back to the scale that fits the data; the context
// menu copies the plot as an image or saves it. While the user holds a zoom or a pan, new data
// leave the axes alone.

#include <QObject>
#include <functional>

class QAction;
class QCustomPlot;
class QMenu;

namespace Tavric {

class PlotInteraction : public QObject {
 public:
  // `fit` sets the axes to the data; it runs on a double-click and whenever Fit() is called
  // without a user's zoom or pan held.
  PlotInteraction(QCustomPlot& plot, std::function<void()> fit);

  // Saves the plot where the user chooses; without it the menu has no Save item enabled.
  void SetSave(std::function<void(QCustomPlot&)> save);
  // The axes to the data, unless the user zoomed or panned since the last double-click.
  void Fit();
  // Back to the data's scale, as a double-click does.
  void Reset();
  [[nodiscard]] bool Held() const { return UserScale; }

  QMenu* const Menu;
  QAction* const CopyItem;
  QAction* const SaveItem;

 private:
  QCustomPlot& Plot;
  std::function<void()> FitAxes;
  std::function<void(QCustomPlot&)> Save;
  bool UserScale = false;
};

}  // namespace Tavric
