#pragma once

// The main window on the simulated device, paced by hand (each FillBuffers is a second of signal),
// with its Analysis window opened from the Tools menu. Each test works in a folder of its own,
// with the desktop preferences an earlier test kept cleared.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/wavein/SimulatedWaveIn.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"
#include "ui/analysis/AnalysisForm.h"

namespace Tavric {

class AnalysisWindowFixture : public testing::Test {
 protected:
  void SetUp() override {
    // What an earlier test's windows kept (an input, a reference, a gate, a place) is not this test's.
    QSettings(QStringLiteral("Tavric"), QStringLiteral("Tavric")).clear();
    ASSERT_TRUE(WorkDir.isValid());
    PreviousDir = QDir::currentPath();
    QDir::setCurrent(WorkDir.path());  // where the settings file goes
  }

  void TearDown() override {
    Form.reset();
    QDir::setCurrent(PreviousDir);
    EXPECT_TRUE(Errors.empty()) << "unexpected error box: " << Errors.front();
  }

  // The main window on `signal`, shown; the Analysis window opened from the Tools menu.
  void Open(SimulatedSignal signal) {
    Sound.SetSignal(std::move(signal));
    Sound.SetPacing(SimulatedPacing::Manual);
    StartMain();
    Peer().Menu.AnalysisMenu->trigger();
    QApplication::processEvents();
    ASSERT_NE(Analysis(), nullptr);
  }

  void StartMain() {
    Form = std::make_unique<TMainForm>(
        MainFormServices{Boxes, [this](const std::string& text) { Errors.push_back(text); }, Sound, Clock});
    Form->show();
    QApplication::processEvents();
  }

  TMainFormPeer Peer() { return TMainFormPeer(*Form); }
  TAnalysisForm* Analysis() { return Peer().Analysis; }

  void FillBuffers(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(Sound.FillNextBuffer());
      QApplication::processEvents();
    }
  }

  QString Statistic(StatisticRow row) {
    return Analysis()->StatisticsTable->item(static_cast<int>(row), 0)->text();
  }

  std::string InWorkDir(const char* name) const {
    return WorkDir.filePath(QString::fromUtf8(name)).toStdString();
  }

  QTemporaryDir WorkDir;
  QString PreviousDir;
  ScriptedDialogs Boxes;
  std::vector<std::string> Errors;
  SimulatedWaveIn Sound;
  RecorderClock Clock = SystemClock;  // the windows' time
  std::unique_ptr<TMainForm> Form;
};

}  // namespace Tavric
