// The window's Input menu on the real sound stack: the rig's second sink plays one tone, its
// stereo sink another on each side, and the reading follows each choice.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/InputChooser.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "support/AudioRig.h"
#include "ui/InputMenu.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"
#include "ui/analysis/AnalysisForm.h"

namespace Tavric {
namespace {

class InputMenuAudio : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("TAVRIC_AUDIO_RIG") == nullptr) return;
    TonesPlaying = Testing::PlayInputChoiceTones();
  }

  void SetUp() override {
    TAVRIC_REQUIRE_AUDIO_RIG();
    ASSERT_TRUE(TonesPlaying) << "the rig did not play the tones";
    Form = std::make_unique<TMainForm>(
        MainFormServices{Boxes, [this](const std::string& text) { Errors.push_back(text); }, Sound,
                         SystemClock, [](std::string_view) {}, &Inputs});
  }

  void TearDown() override {
    Form.reset();
    EXPECT_TRUE(Errors.empty()) << "unexpected error box: " << Errors.front();
  }

  TMainFormPeer Peer() { return TMainFormPeer(*Form); }
  InputMenu& Menu() { return *Peer().Menu.InputChoice; }

  QAction* Item(const std::string& name) {
    for (QAction* item : Menu().InputItems())
      if (item->text().startsWith(QString::fromStdString(name + " "))) return item;
    throw std::runtime_error("no item for " + name);
  }

  // The readings of the next `count` buffers, waiting up to 3 s for each.
  std::vector<double> Readings(int count) {
    std::vector<double> readings;
    const int32_t before = Peer().Averaging.HistoryCount;
    QElapsedTimer timer;
    timer.start();
    while (static_cast<int>(readings.size()) < count && timer.elapsed() < 3000 * count) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      if (Peer().Averaging.HistoryCount > before + static_cast<int32_t>(readings.size()))
        readings.push_back(Peer().State.Latest.RawFrequency);
    }
    return readings;
  }

  // After a choice, every buffer reads `hz`: the capture starts afresh on the new input, whose
  // tone the server plays from the stream's first frame.
  void ExpectFollows(double hz) {
    ASSERT_EQ(Peer().Averaging.HistoryCount, 0) << "the history starts afresh";
    EXPECT_THAT(Readings(2), testing::ElementsAre(Testing::GateReadingOf(hz), Testing::GateReadingOf(hz)));
  }

  static inline bool TonesPlaying = false;
  ScriptedDialogs Boxes;
  std::vector<std::string> Errors;
  PortAudioWaveIn Sound;
  PortAudioInputs Inputs{Sound};
  std::unique_ptr<TMainForm> Form;
};

TEST_F(InputMenuAudio, TheReadingFollowsTheChosenSourceAndChannelWhileMeasuring) {
  EXPECT_THAT(Readings(2), testing::ElementsAre(Testing::GateReadingOf(1000), Testing::GateReadingOf(1000)))
      << "the default input plays the rig's own tone";

  Item("tavric_sink2.monitor")->trigger();
  ExpectFollows(700);
  Item("tavric_stereo.monitor")->trigger();
  ExpectFollows(1300);
  Menu().RightItem->trigger();
  ExpectFollows(5000);
  Menu().ChooseDefault();
  ExpectFollows(1000);
}

// Both tones 200 ppm fast, as a card whose clock runs 200 ppm slow records 15000 Hz and 5000 Hz:
// at 15 kHz that is 3 Hz, six steps of the gate counter, which itself is right within a step and
// whatever a second's count leaves over.
TEST_F(InputMenuAudio, AReferenceOnTheOtherChannelTakesTheCardsClockOutOfBothWindows) {
  constexpr double Hz = 15000;
  ASSERT_TRUE(Testing::RunAudioRig("stereo 15003 5001"));
  Form->show();
  Item("tavric_stereo.monitor")->trigger();
  Boxes.AnswerInput("5000");
  Menu().ReferenceItem->trigger();
  ASSERT_TRUE(Menu().ReferenceItem->isChecked());
  Peer().Menu.AnalysisMenu->trigger();
  ASSERT_NE(Peer().Analysis, nullptr);

  // Each buffer's reference is measured before its signal is scaled, so the first is right too.
  const auto readings = Readings(5);
  ASSERT_EQ(readings.size(), 5u);
  for (size_t i = 0; i < readings.size(); ++i)
    EXPECT_THAT(Peer().Averaging.History[i].Frequency, Testing::GateReadingOf(Hz * 1.0002, 1 / 1.0002))
        << "buffer " << i;
  Menu().Menu->popup(QPoint());
  const QString caption = Menu().ReferenceItem->text();
  Menu().Menu->hide();
  const QRegularExpressionMatch ppm =
      QRegularExpression(
          QStringLiteral("^Reference on the other channel \\(5000 Hz, clock (-?[0-9.]+) ppm\\)...$"))
          .match(caption);
  ASSERT_TRUE(ppm.hasMatch()) << caption.toStdString();
  EXPECT_NEAR(ppm.captured(1).toDouble(), -199.96, 0.05);

  const auto& record = Peer().Analysis->Record().Readings();
  ASSERT_GE(record.size(), 3u);
  for (size_t i = record.size() - 2; i < record.size(); ++i)
    EXPECT_NEAR(record[i].Value / Hz - 1, 0, 1e-8) << record[i].Value;
  EXPECT_TRUE(Peer().Analysis->MethodLabel->text().contains(QStringLiteral("sound card's clock -199.9")))
      << Peer().Analysis->MethodLabel->text().toStdString();

  Menu().ReferenceItem->trigger();
  ASSERT_FALSE(Menu().ReferenceItem->isChecked());
  const auto plain = Readings(2);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_THAT(Peer().State.Latest.Frequency, Testing::GateReadingOf(Hz * 1.0002))
      << "without it, as the card records";
}

}  // namespace
}  // namespace Tavric
