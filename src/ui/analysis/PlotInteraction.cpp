/*
 * Sets up a QCustomPlot for drag and wheel zoom, records whether the user has changed the scale,
 * and adds a context menu to copy or save the plot image. UserScale is set by a left-button drag
 * or any wheel turn, and only Reset clears it; a double-click calls Reset. Fit checks UserScale,
 * so new data do not override the user's view. The Save item stays disabled until SetSave supplies
 * a non-empty callback.
 */
#include "ui/analysis/PlotInteraction.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include "ui/analysis/QCustomPlotInclude.h"

namespace Tavric {

PlotInteraction::PlotInteraction(QCustomPlot& plot, std::function<void()> fit)
    : QObject(&plot),
      Menu(new QMenu(&plot)),
      CopyItem(Menu->addAction(QStringLiteral("Copy image"))),
      SaveItem(Menu->addAction(QStringLiteral("Save image..."))),
      Plot(plot),
      FitAxes(std::move(fit)) {
  // QCustomPlot zooms and drags one axis when the mouse is over it, both over the plot area.
  plot.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot.axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
  plot.axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
  connect(&plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
    // Only movement with the left button held counts as a pan; hovering alone leaves fitting on.
    if (event->buttons() & Qt::LeftButton) UserScale = true;
  });
  connect(&plot, &QCustomPlot::mouseWheel, this, [this] { UserScale = true; });
  connect(&plot, &QCustomPlot::mouseDoubleClick, this, [this] { Reset(); });

  SaveItem->setEnabled(false);
  connect(CopyItem, &QAction::triggered, this,
          [this] { QGuiApplication::clipboard()->setImage(Plot.toPixmap().toImage()); });
  connect(SaveItem, &QAction::triggered, this, [this] {
    // The check covers a callback that SetSave has cleared.
    if (Save) Save(Plot);
  });
  plot.setContextMenuPolicy(Qt::CustomContextMenu);
  // The request gives widget coordinates, while popup takes global ones.
  connect(&plot, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { Menu->popup(Plot.mapToGlobal(at)); });
}

void PlotInteraction::SetSave(std::function<void(QCustomPlot&)> save) {
  Save = std::move(save);
  SaveItem->setEnabled(static_cast<bool>(Save));
}

void PlotInteraction::Fit() {
  if (!UserScale) FitAxes();
}

void PlotInteraction::Reset() {
  UserScale = false;
  FitAxes();
  // A queued replot is merged with other pending replots instead of drawing at once.
  Plot.replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace Tavric
