/*
 * Drives the real main window against a simulated sound device and scripted dialogs, and checks
 * the lines the recorder writes and the state of its menu items. Each test calls Start to set the
 * locale, load its one-second buffers into the device and build the form. FillBuffer then hands
 * over one buffer and runs the event loop, so the window measures and, while recording, writes a
 * line. File names are relative to a temporary directory that SetUp makes current. TearDown
 * destroys the form, restores the locale and directory, and requires that no error text was
 * reported and every scripted answer was used.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/wavein/SimulatedWaveIn.h"
#include "recorder/Recorder.h"
#include "support/ScopedLocale.h"
#include "support/TempDir.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"

namespace Tavric {
namespace {

using Samples = std::vector<int16_t>;

// One second that leaves the band `exits` times: it starts inside, then flips sign.
Samples Exits(int exits) {
  // Sample 0 stays 0; every later sample i falls in segment (i-1)*exits/(rate-1), and the segments
  // alternate 9000 and -9000.
  Samples samples(DefaultSampleRate, 0);
  for (int i = 1; i < DefaultSampleRate; ++i) {
    // Worked example: with exits = 2000 the segments run 0..1999, each about rate/2000 samples
    // long. The int64_t makes the product 64-bit.
    samples[i] = (int64_t{i - 1} * exits / (DefaultSampleRate - 1)) % 2 == 0 ? 9000 : -9000;
  }
  return samples;
}

class RecorderWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    PreviousDir = QDir::currentPath();
    // The form's settings file and any relative paths then land in WorkDir.
    QDir::setCurrent(WorkDir.path());
  }

  void TearDown() override {
    // The window goes first, while the locale and directory it was built under are still in place.
    Form.reset();
    Locale.Restore();
    QDir::setCurrent(PreviousDir);
    // The streamed front() is evaluated only when the check fails, so only when Errors is not
    // empty.
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_EQ(Boxes.PendingAnswers(), 0u);
  }

  // The window on a simulated device playing `buffers` in a loop, under `locale`.
  void Start(const std::vector<Samples>& buffers, const char* locale = "en_US") {
    // Set before the form exists, so the window formats dates and times in this locale from the
    // start.
    Locale.Set(QLocale(locale));
    Samples all;
    for (const Samples& buffer : buffers) all.insert(all.end(), buffer.begin(), buffer.end());
    // The buffers are joined into one array. A test passing four buffers reads them in that order,
    // then from the first again.
    Sound.SetSignal(SimulatedSignal::SampleArray(std::move(all)));
    // Manual pacing delivers a buffer only when FillNextBuffer is called, so each test controls
    // exactly how many readings happen.
    Sound.SetPacing(SimulatedPacing::Manual);
    Form = std::make_unique<TMainForm>(
        MainFormServices{Boxes, [this](const std::string& text) { Errors.push_back(text); }, Sound});
  }

  void FillBuffer() {
    ASSERT_TRUE(Sound.FillNextBuffer());
    // Lets the window handle the buffer before the test inspects the file or the state.
    QApplication::processEvents();
  }

  void ChooseFile(const std::string& name) {
    // Only the save answer is queued, which suits a new file. An existing one brings the overwrite
    // question, whose answer the caller must queue as well.
    Boxes.AnswerSave(WorkDir.filePath(QString::fromStdString(name)).toStdString());
    Peer().Menu.RecorderFileMenu->trigger();
  }

  std::vector<std::string> Lines(const std::string& name) const {
    QFile file(WorkDir.filePath(QString::fromStdString(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray content = file.readAll();
    // Any content must end with CR LF: no partial last line.
    EXPECT_TRUE(content.isEmpty() || content.endsWith("\r\n")) << content.toStdString();
    std::vector<std::string> lines;
    for (const QByteArray& line : content.split('\n')) {
      // Splitting on LF leaves an empty piece after the last CR LF, which is skipped; chopped(1)
      // removes the CR.
      if (!line.isEmpty()) lines.push_back(line.chopped(1).toStdString());  // without CR
    }
    return lines;
  }

  QTemporaryDir WorkDir;
  QString PreviousDir;
  ScopedLocale Locale;
  ScriptedDialogs Boxes;
  std::vector<std::string> Errors;
  SimulatedWaveIn Sound;
  std::unique_ptr<TMainForm> Form;
  // A new peer on every call; valid only once Start has built Form.
  TMainFormPeer Peer() { return TMainFormPeer(*Form); }
};

TEST_F(RecorderWindowTest, LinesAreCountedInBuffersAfterStart) {
  Start({Exits(2000)});
  const struct {
    // A member pointer, so each case triggers a different interval item through the same code.
    QAction* MainMenuItems::*Item;
    const char* File;
    std::vector<size_t> LinesAfterEachBuffer;
  } cases[] = {
      {&MainMenuItems::RecorderInterval3s, "three.dat", {1, 1, 1, 2, 2, 2, 3, 3}},
      {&MainMenuItems::RecorderInterval1m, "minute.dat", {1, 1, 1, 1}},
      {&MainMenuItems::RecorderInterval1s, "one.dat", {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    (Peer().Menu.*c.Item)->trigger();
    ChooseFile(c.File);
    Peer().Menu.RecorderStartStopMenu->trigger();
    std::vector<size_t> counts;
    for (size_t i = 0; i < c.LinesAfterEachBuffer.size(); ++i) {
      FillBuffer();
      // Read after every buffer, so the counts prove each line is in the file in the buffer that
      // produced it. Example with 3 s: lines come on buffers 1, 4 and 7.
      counts.push_back(Lines(c.File).size());  // each line is in the file at once
    }
    Peer().Menu.RecorderStartStopMenu->trigger();
    EXPECT_EQ(counts, c.LinesAfterEachBuffer);
  }
}

TEST_F(RecorderWindowTest, ReadingsAreRecordedInHzInEachLocale) {
  const struct {
    const char* Locale;
    const char* Date;  // patterns of the date and time fields
    const char* Time;
  } locales[] = {
      {"en_US", R"(\d{1,2}/\d{1,2}/\d\d)", R"(\d{1,2}:\d\d:\d\d [AP]M)"},
      {"de_DE", R"(\d\d\.\d\d\.\d\d)", R"(\d\d:\d\d:\d\d)"},
      {"en_GB", R"(\d\d/\d\d/\d{4})", R"(\d\d:\d\d:\d\d)"},
  };
  for (const auto& locale : locales) {
    SCOPED_TRACE(locale.Locale);
    // 1000 Hz (kHz range), no signal, 1001 Hz, then 1 MHz once the prescaler is 1000.
    Start({Exits(2000), Samples(DefaultSampleRate, 0), Exits(2002), Exits(2000)}, locale.Locale);
    const std::string file = std::string(locale.Locale) + ".dat";
    ChooseFile(file);
    Peer().Menu.RecorderStartStopMenu->trigger();
    FillBuffer();
    FillBuffer();
    FillBuffer();
    // Queued before the trigger, because the prescaler item asks for its value while it runs.
    Boxes.AnswerInput("1000");
    Peer().Menu.PrescalerMenu->trigger();
    FillBuffer();
    Peer().Menu.RecorderStartStopMenu->trigger();

    const std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 4u);
    const char* values[] = {"1000", "0", "1001", "1000000"};
    // The third field is digits only: in every locale the reading is written as whole Hz with no
    // separator, while date and time follow the locale.
    const QRegularExpression pattern(QStringLiteral("^(%1)\\t(%2)\\t(\\d+)$").arg(locale.Date, locale.Time));
    for (size_t i = 0; i < lines.size(); ++i) {
      const QRegularExpressionMatch match = pattern.match(QString::fromStdString(lines[i]));
      ASSERT_TRUE(match.hasMatch()) << lines[i];
      EXPECT_EQ(match.captured(3).toStdString(), values[i]);
    }
    // Destroys this window before the next iteration sets another locale and builds a new one.
    Form.reset();
  }
}

TEST_F(RecorderWindowTest, NegativeReadingWritesNoLine) {
  // Only a settings file can bring a negative factor; the entries refuse one.
  QFile settings("Pelmor.set");
  // Written before Start, so the form reads it when it is built.
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write("C-1\r\nP1\r\nT1\r\n");
  settings.close();
  Start({Exits(2000)});
  ChooseFile("negative.dat");
  Peer().Menu.RecorderStartStopMenu->trigger();
  FillBuffer();
  FillBuffer();
  // Two buffers give a reading, and it is negative, yet the file stays empty.
  EXPECT_LT(Peer().State.Latest.Frequency, 0);
  EXPECT_TRUE(Lines("negative.dat").empty());
}

TEST_F(RecorderWindowTest, MenuStatesAndTheOverwriteQuestion) {
  Start({Exits(2000)});
  const auto states = [this] {
    // The order is Start/Stop, File, Interval.
    return std::vector<bool>{Peer().Menu.RecorderStartStopMenu->isEnabled(),
                             Peer().Menu.RecorderFileMenu->isEnabled(),
                             Peer().Menu.RecorderIntervalMenu->menuAction()->isEnabled()};
  };
  EXPECT_EQ(states(), (std::vector<bool>{false, true, true}));
  ChooseFile("menu.dat");
  EXPECT_EQ(states(), (std::vector<bool>{true, true, true}));
  Peer().Menu.RecorderStartStopMenu->trigger();
  EXPECT_EQ(Peer().Menu.RecorderStartStopMenu->text(), "Stop");
  EXPECT_EQ(states(), (std::vector<bool>{true, false, false}));
  FillBuffer();
  Peer().Menu.RecorderStartStopMenu->trigger();
  EXPECT_EQ(Peer().Menu.RecorderStartStopMenu->text(), "Start");
  EXPECT_EQ(states(), (std::vector<bool>{false, true, true}));

  Boxes.AnswerSave(WorkDir.filePath("menu.dat").toStdString());
  // Answers come in order: the save dialog first, then the overwrite question.
  Boxes.AnswerMessage(ModalResult::mrNo);
  Peer().Menu.RecorderFileMenu->trigger();
  EXPECT_EQ(states(), (std::vector<bool>{false, true, true}));
  Boxes.AnswerSave(WorkDir.filePath("menu.dat").toStdString());
  Boxes.AnswerMessage(ModalResult::mrYes);
  Peer().Menu.RecorderFileMenu->trigger();
  EXPECT_EQ(states(), (std::vector<bool>{true, true, true}));
  ASSERT_EQ(Boxes.Messages.size(), 2u);
  EXPECT_EQ(Boxes.Messages[1].Text, "file already exists, overwrite ?");
  // The line from the earlier recording is still there, because choosing the file does not
  // truncate it.
  EXPECT_EQ(Lines("menu.dat").size(), 1u);  // nothing truncated before Start
  Peer().Menu.RecorderStartStopMenu->trigger();
  EXPECT_TRUE(Lines("menu.dat").empty());
  Peer().Menu.RecorderStartStopMenu->trigger();
}

TEST_F(RecorderWindowTest, FileThatCannotBeCreatedShowsTheBoxAndStaysStopped) {
  QFile plain(WorkDir.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  Start({Exits(2000)});
  for (const char* name : {"missing/run.dat", "plain/run.dat"}) {
    SCOPED_TRACE(name);
    ChooseFile(name);
    // Answers the error box that Start raises when the file cannot be opened.
    Boxes.AnswerMessage(ModalResult::mrOk);
    Peer().Menu.RecorderStartStopMenu->trigger();
    ASSERT_FALSE(Boxes.Messages.empty());
    EXPECT_EQ(Boxes.Messages.back().Text, "Failed to open file for recording");
    EXPECT_EQ(Boxes.Messages.back().Type, MsgDlgType::mtError);
    EXPECT_FALSE(Peer().Recorder.RecorderActive);
    EXPECT_EQ(Peer().Menu.RecorderStartStopMenu->text(), "Start");
    EXPECT_TRUE(Peer().Menu.RecorderStartStopMenu->isEnabled());
    EXPECT_TRUE(Peer().Menu.RecorderFileMenu->isEnabled());
    FillBuffer();  // measuring goes on
  }
}

// A full disk (a tmpfs of one page) ends the recording with the reason in the error box; the
// items are as after Stop, and measuring goes on.
TEST_F(RecorderWindowTest, AFullDiskStopsTheRecordingAndSaysWhy) {
  FullDisk disk;
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  Start({Exits(2000)});
  Boxes.AnswerSave(disk.FilePath("full.dat"));
  Peer().Menu.RecorderFileMenu->trigger();
  Peer().Menu.RecorderStartStopMenu->trigger();
  // Queued after Start, for the error box the full disk will raise later.
  Boxes.AnswerMessage(ModalResult::mrOk);
  // The cap of 1000 buffers ends the loop even if the disk never fills.
  for (int buffer = 0; buffer < 1000 && Peer().Recorder.RecorderActive; ++buffer) FillBuffer();

  ASSERT_EQ(Boxes.Messages.size(), 1u);
  EXPECT_EQ(Boxes.Messages[0].Text, "Recording stopped: No space left on device");
  EXPECT_EQ(Boxes.Messages[0].Type, MsgDlgType::mtError);
  EXPECT_EQ(Boxes.Messages[0].Buttons, MsgDlgButtons::mbOK);
  EXPECT_FALSE(Peer().Recorder.RecorderActive);
  EXPECT_EQ(Peer().Menu.RecorderStartStopMenu->text(), "Start");
  // As after Stop, Start needs a new file choice before it is enabled again.
  EXPECT_FALSE(Peer().Menu.RecorderStartStopMenu->isEnabled());
  EXPECT_TRUE(Peer().Menu.RecorderFileMenu->isEnabled());
  EXPECT_TRUE(Peer().Menu.RecorderIntervalMenu->menuAction()->isEnabled());

  const double before = Peer().State.Latest.Frequency;
  // The same buffer yields the same reading, so finding the old value again shows the next buffer
  // was measured.
  Peer().State.Latest.Frequency = 0;
  FillBuffer();
  EXPECT_EQ(Peer().State.Latest.Frequency, before);  // still measuring
  QFile file(QString::fromStdString(disk.FilePath("full.dat")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file ends with a whole line carrying the 1000 Hz reading.
  EXPECT_TRUE(file.readAll().endsWith("\t1000\r\n"));
}

}  // namespace
}  // namespace Tavric
