// The main window's fit with the desktop: its menu bar shows every menu at the fixed width at
// either device pixel ratio, F1 opens Help, and the two bars say what they show.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/gauge/Gauge.h"
#include "platform/wavein/SimulatedWaveIn.h"
#include "support/TwoRatioScreens.h"
#include "ui/HelpViewer.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"
#include "ui/ScrollBar.h"

// Built once at namespace scope, before any test runs, so that TwoRatioScreens::At can hand each
// parameterised test a screen of the ratio it asks for.
const Tavric::TwoRatioScreens Screens;

namespace Tavric {
namespace {

// Runs every test once per device pixel ratio given at the end of the file, 1.0 and 2.0.
class WindowHabitsTest : public testing::TestWithParam<qreal> {
 protected:
  void SetUp() override {
    Sound.SetSignal(SimulatedSignal::Sine(1000, 10000));
    // A 1000 Hz sine paced by hand, so no buffer arrives unless a test fills one.
    Sound.SetPacing(SimulatedPacing::Manual);
    Form = std::make_unique<TMainForm>(
        MainFormServices{Boxes, [this](const std::string& text) { Errors.push_back(text); }, Sound});
    QScreen* screen = TwoRatioScreens::At(GetParam());
    ASSERT_NE(screen, nullptr);
    Form->setScreen(screen);
    Form->move(screen->geometry().topLeft() + QPoint(40, 40));
    Form->show();
    // Moved again after show(), so the window sits on the chosen screen whatever place showing
    // gave it.
    Form->move(screen->geometry().topLeft() + QPoint(40, 40));
    QApplication::processEvents();
    // Fails early if the window did not take on the parameter's ratio.
    ASSERT_EQ(Form->devicePixelRatio(), GetParam());
  }
  void TearDown() override {
    Form.reset();
    // GoogleTest evaluates the streamed message only on failure, so front() is read only when
    // Errors holds something.
    EXPECT_TRUE(Errors.empty()) << Errors.front();
  }
  // A fresh peer on each call, giving access to the form's inner widgets.
  TMainFormPeer Peer() { return TMainFormPeer(*Form); }

  ScriptedDialogs Boxes;
  std::vector<std::string> Errors;
  SimulatedWaveIn Sound;
  std::unique_ptr<TMainForm> Form;
};

TEST_P(WindowHabitsTest, EveryMenuOfTheBarIsShownWithinTheFixedWidthWithoutAChevron) {
  QMenuBar* bar = Peer().Menu.MainMenu;
  EXPECT_EQ(Form->width(), 468);
  for (QAction* action : bar->actions()) {
    const QRect place = bar->actionGeometry(action);
    EXPECT_FALSE(place.isEmpty()) << action->text().toStdString();
    // Each menu's place must lie inside the bar's area across the whole 468-pixel width, at either
    // ratio.
    EXPECT_TRUE(QRect(QPoint(0, 0), QSize(Form->width(), bar->height())).contains(place))
        << action->text().toStdString() << " at " << place.x() << "+" << place.width();
  }
  // Qt shows its extension button ("»") only for menus that do not fit.
  for (const QToolButton* button : bar->findChildren<QToolButton*>())
    EXPECT_FALSE(button->isVisible()) << "the bar shows a chevron";
  EXPECT_EQ(bar->actions().back(), Peer().Menu.Exit1);
}

TEST_P(WindowHabitsTest, F1OpensHelp) {
  QTest::keyClick(Form.get(), Qt::Key_F1);
  ASSERT_NE(Peer().HelpViewer, nullptr);
  EXPECT_TRUE(Peer().HelpViewer->isVisible());
}

TEST_P(WindowHabitsTest, TheTriggerBarsTipSaysItsLevelAndTheLevelBarHasOne) {
  Peer().TriggerBar->setValue(1234);
  EXPECT_TRUE(Peer().TriggerBar->toolTip().contains(QStringLiteral("1234")))
      << Peer().TriggerBar->toolTip().toStdString();
  QTest::keyClick(Peer().TriggerBar, Qt::Key_Right);
  // One Right key steps the bar by 10, 1234 to 1244, and the tip follows the keyboard too.
  EXPECT_TRUE(Peer().TriggerBar->toolTip().contains(QStringLiteral("1244")));
  EXPECT_FALSE(Peer().LevelGauge->toolTip().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothRatios, WindowHabitsTest, testing::Values(1.0, 2.0));

}  // namespace
}  // namespace Tavric
