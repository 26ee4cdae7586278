/*
 * Drives the main window against a simulated wave-in device, scripted dialogs and a replaceable
 * clock, and checks it through TMainFormPeer. Each test moves into a temporary working directory,
 * builds one or more one-second sample buffers, and opens the form with manual pacing. Nothing
 * reaches the window until FillBuffer makes the device deliver a buffer and runs the event loop.
 * Read-outs are checked pixel for pixel against DrawReading's own picture. Error boxes and stderr
 * lines collect in vectors, and TearDown requires the error vector to be empty, so a test that
 * expects a box must clear it. Later fixtures add a fake input chooser and a second channel for
 * the reference tone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/UWavein.h"
#include "display/QtCanvas.h"
#include "display/SevenSegment.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/gauge/Gauge.h"
#include "platform/wavein/SimulatedWaveIn.h"
#include "settings/Entries.h"
#include "support/RunUntil.h"
#include "support/ScopedLocale.h"
#include "ui/AppInfo.h"
#include "ui/BufferPoster.h"
#include "ui/DisplayImage.h"
#include "ui/HelpViewer.h"
#include "ui/InputMenu.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"
#include "ui/ScrollBar.h"

namespace Tavric {
namespace {

// The tests treat one buffer as one second of sound. Two band exits make one cycle, so Exits(2000)
// reads 1000.0 Hz and Exits(880) reads 440 Hz.
constexpr int SamplesPerBuffer = 44100;
using Samples = std::vector<int16_t>;

// One buffer whose signal leaves the band around zero `exits` times (trigger level below
// `amplitude`): the first sample sits inside the band, then the sign flips exits - 1 times.
Samples Exits(int exits, int16_t amplitude = 10000) {
  // Sample 0 stays zero, inside the band, so the count starts from rest and the first exit falls
  // at sample 1.
  Samples samples(SamplesPerBuffer, 0);
  for (int i = 1; i < SamplesPerBuffer; ++i) {
    // Samples 1..44099 are split into `exits` equal runs numbered 0..exits-1. The last index gives
    // 44098*exits/44099 = exits-1 for any exits up to 44099. For example, exits = 2 puts samples
    // 1..22050 in run 0 and the rest in run 1. The product is taken in 64 bits so it stays exact
    // for large counts.
    const int64_t segment = int64_t{i - 1} * exits / (SamplesPerBuffer - 1);
    // Even runs are positive and odd runs negative, so each run boundary is one sign flip and one
    // more exit from the band.
    samples[i] = segment % 2 == 0 ? amplitude : static_cast<int16_t>(-amplitude);
  }
  return samples;
}

// One buffer that is silent but for one positive and one negative peak.
Samples Peaks(int16_t maxSample, int16_t minSample) {
  Samples samples(SamplesPerBuffer, 0);
  // Only samples 1 and 2 carry signal, so the gauge's peak is exactly maxSample and the more
  // negative minSample. There are no crossings worth a reading.
  samples[1] = maxSample;
  samples[2] = minSample;
  return samples;
}

// The picture the read-out should show, drawn by the same DrawReading the window uses, so
// ExpectReadout can compare images exactly.
QImage Rendered(std::string_view text, char unitPrefix, int32_t averageSpan, char separator = '.',
                bool recording = false, bool noInput = false) {
  QtCanvas canvas;
  DrawReading(canvas, text, unitPrefix, false, DisplayStatus{averageSpan, recording, separator, noInput});
  // copy() gives the image pixels of its own before the canvas is destroyed on return.
  return canvas.Image().copy();
}

// Fixture for the main window. Inputs stays null here; InputMenuTest points it at a fake chooser
// before the form opens.
class MainFormTest : public testing::Test {
 protected:
  // The settings file lives in the working directory: each test gets a fresh one.
  void SetUp() override {
    ASSERT_TRUE(WorkDir.isValid());
    // The previous directory is kept so TearDown can return to it after the form is gone.
    PreviousDir = QDir::currentPath();
    // Pelmor.set is read and written relative to the current directory, so this keeps each test's
    // settings apart.
    QDir::setCurrent(WorkDir.path());
  }

  // Opens the window on a simulated device that plays `buffers` in a loop, one per FillBuffer.
  void Start(const std::vector<Samples>& buffers = {Samples(SamplesPerBuffer, 0)}) {
    // The buffers are laid end to end as one sample array. The device plays it in a loop, so with
    // two buffers the fills alternate between them.
    SimulatedSignal signal;
    signal.Shape = SignalShape::SampleArray;
    for (const Samples& buffer : buffers)
      signal.Samples.insert(signal.Samples.end(), buffer.begin(), buffer.end());
    Sound.SetSignal(std::move(signal));
    Open();
  }

  // Opens the window on the simulated device's signals as they are.
  void Open() {
    // Manual pacing: the device delivers only when the test calls FillNextBuffer or FillFrames, so
    // each reading follows a known buffer.
    Sound.SetPacing(SimulatedPacing::Manual);
    // The services, in order: dialogs, the error-box sink, the device, the recorder's clock, the
    // stderr line sink, and the input chooser. The chooser is read when the form is built, so it
    // must be set before Open.
    Form = std::make_unique<TMainForm>(MainFormServices{
        Boxes, [this](const std::string& text) { Errors.push_back(text); }, Sound, [this] { return Now(); },
        [this](std::string_view line) { Lines.emplace_back(line); }, Inputs});
  }

  // The device fills the next buffer and the window's event loop hands it to BufferFull.
  void FillBuffer() {
    // An ASSERT here ends only this helper; the test goes on after a failed fill, with the failure
    // recorded.
    ASSERT_TRUE(Sound.FillNextBuffer());
    // The device's completion reaches the window as a posted event, so the window sees nothing of
    // it until events are processed.
    QApplication::processEvents();
  }

  void ExpectReadout(std::string_view text, char unitPrefix, int32_t averageSpan, char separator = '.',
                     bool recording = false, bool noInput = false) {
    // Checked first, because before the first buffer there is no picture to compare.
    ASSERT_TRUE(Peer().DisplayImage->HasPicture());
    EXPECT_TRUE(Peer().DisplayImage->Picture() ==
                Rendered(text, unitPrefix, averageSpan, separator, recording, noInput))
        << "read-out does not show " << text << unitPrefix << "Hz with span " << averageSpan;
  }

  void TearDown() override {
    // The form is destroyed before the directory is restored, so whatever it does on the way out
    // happens in the test's own directory.
    Form.reset();
    QDir::setCurrent(PreviousDir);
    // The message is built only when the check fails, so front() runs only on a non-empty vector.
    EXPECT_TRUE(Errors.empty()) << "unexpected error box: " << Errors.front();
  }

  static QByteArray FileText(const QString& name) {
    QFile file(name);
    // A file that cannot be opened reads as empty, so a missing file counts as having no lines.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The recorder's clock; a test may make it fail.
  RecorderTime Now() {
    // The flag is cleared before throwing, so only the next clock reading fails and later buffers
    // get the real time.
    if (ClockFails) {
      ClockFails = false;
      throw std::runtime_error("the clock failed");
    }
    return SystemClock();
  }

  QTemporaryDir WorkDir;
  QString PreviousDir;
  bool ClockFails = false;

  ScriptedDialogs Boxes;
  std::vector<std::string> Errors;
  // The window's own lines, one entry per line, such as "tavric: sound input lost: ...".
  std::vector<std::string> Lines;  // on stderr
  SimulatedWaveIn Sound{3};
  // Null means the form gets no chooser. InputMenuTest sets it to its ThreeInputs in SetUp, before
  // any Start.
  InputChooser* Inputs = nullptr;
  std::unique_ptr<TMainForm> Form;
  // A new peer on each call. Its references reach into the current Form, so it is used only while
  // Form is set.
  TMainFormPeer Peer() { return TMainFormPeer(*Form); }
};

std::vector<QString> Captions(const QList<QAction*>& actions) {
  // Separators have empty text, so they show up as "" in the expected lists.
  std::vector<QString> captions;
  for (const QAction* action : actions) captions.push_back(action->text());
  return captions;
}

TEST_F(MainFormTest, StartUpOpensAndStartsTheCaptureLastAndLeavesRecordingDisabled) {
  // Logging starts before Start, so the open and every step of start-up are in Calls().
  Sound.LogCalls(true);
  Start();
  EXPECT_EQ(Form->windowTitle(), QString::fromUtf8(AppTitle));
  EXPECT_EQ(Peer().HelpFile, QString::fromUtf8(HelpDocument));
  EXPECT_EQ(Peer().SaveDialog.DefaultExt, "DAT");
  EXPECT_EQ(Peer().SaveDialog.Filter, "data files (*.dat)|*.DAT");
  EXPECT_EQ(Peer().State.Counting.Prescaler, 1);
  EXPECT_EQ(Peer().State.Counting.CalibrationFactor, 1.0);
  EXPECT_EQ(Peer().Averaging.AverageSpan, AveragingOff);
  EXPECT_EQ(Peer().Averaging.HistoryCount, 0);
  EXPECT_FALSE(Peer().Menu.RecorderStartStopMenu->isEnabled());
  EXPECT_TRUE(Peer().State.MeasureEnabled);

  // Opened, every header prepared, started, then seven of the eight buffers queued.
  std::vector<WaveInOp> ops;
  for (const WaveInCall& call : Sound.Calls()) {
    // Every call has to succeed; a failed step would otherwise hide behind the order check below.
    EXPECT_EQ(call.Result, MMRESULT::MMSYSERR_NOERROR) << ToString(call.Op);
    ops.push_back(call.Op);
  }
  std::vector<WaveInOp> expected = {WaveInOp::Open};
  expected.insert(expected.end(), 8, WaveInOp::PrepareHeader);
  expected.push_back(WaveInOp::Start);
  expected.insert(expected.end(), 7, WaveInOp::AddBuffer);
  EXPECT_EQ(ops, expected);
  ASSERT_NE(Peer().Capture.WaveIn, nullptr);
  // Seven of the eight prepared buffers are queued. After the first fill, one is handed back and
  // queued again, giving 8 added and 1 returned.
  EXPECT_EQ(Peer().Capture.WaveIn->BuffersAdded(), 7);
}

TEST_F(MainFormTest, MenuTreeHasTheCaptionsOrderGroupsAndStatesOfStartUp) {
  Start();
  const QList<QAction*> bar = Peer().Menu.MainMenu->actions();
  EXPECT_EQ(Captions(bar), (std::vector<QString>{"Prescaler", "Calibrate", "Average", "Recorder", "Tools",
                                                 "About", "Help", "Exit"}));
  // The five commands act at once; the submenus open. Tools holds what this program adds.
  for (QAction* command : {Peer().Menu.PrescalerMenu, Peer().Menu.CalibrateMenu, Peer().Menu.AboutMenu,
                           Peer().Menu.HelpMenu, Peer().Menu.Exit1}) {
    // A command has no submenu and acts when triggered.
    EXPECT_EQ(command->menu(), nullptr) << command->text().toStdString();
    EXPECT_TRUE(command->isEnabled()) << command->text().toStdString();
  }
  // Average, Recorder and Tools sit at indexes 2, 3 and 4 of the bar, and each one opens the
  // submenu the window keeps.
  EXPECT_EQ(bar[2]->menu(), Peer().Menu.AverageMenu);
  EXPECT_EQ(bar[3]->menu(), Peer().Menu.RecorderMenu);
  EXPECT_EQ(bar[4]->menu(), Peer().Menu.ToolsMenu);
  EXPECT_EQ(Captions(Peer().Menu.ToolsMenu->actions()), (std::vector<QString>{"Input", "Analysis..."}));
  // The Input entry under Tools opens the QMenu owned by the InputMenu.
  EXPECT_EQ(Peer().Menu.ToolsMenu->actions()[0]->menu(), Peer().Menu.InputChoice->Menu);
  EXPECT_EQ(Peer().Menu.AnalysisMenu->menu(), nullptr);

  EXPECT_EQ(Captions(Peer().Menu.AverageMenu->actions()), (std::vector<QString>{"On", "Off"}));
  EXPECT_EQ(Captions(Peer().Menu.RecorderMenu->actions()),
            (std::vector<QString>{"Start", "Interval", "File"}));
  EXPECT_EQ(Captions(Peer().Menu.RecorderIntervalMenu->actions()),
            (std::vector<QString>{"1 sec.", "3 sec.", "10 sec.", "30 sec.", "1 min."}));

  struct RadioState {
    QAction* Item;
    bool Checked;
  };
  // Each inner list is one radio group. Every item must be checkable, share the first item's group
  // and have the start-up check state: Off for averaging, 1 sec. for the interval.
  const std::vector<std::vector<RadioState>> groups = {
      {{Peer().Menu.AverageOnMenu, false}, {Peer().Menu.AverageOffMenu, true}},
      {{Peer().Menu.RecorderInterval1s, true},
       {Peer().Menu.RecorderInterval3s, false},
       {Peer().Menu.RecorderInterval10s, false},
       {Peer().Menu.RecorderInterval30s, false},
       {Peer().Menu.RecorderInterval1m, false}},
  };
  for (const auto& group : groups) {
    for (const RadioState& radio : group) {
      EXPECT_TRUE(radio.Item->isCheckable()) << radio.Item->text().toStdString();
      EXPECT_EQ(radio.Item->isChecked(), radio.Checked) << radio.Item->text().toStdString();
      ASSERT_NE(radio.Item->actionGroup(), nullptr);
      EXPECT_EQ(radio.Item->actionGroup(), group.front().Item->actionGroup());
      EXPECT_TRUE(radio.Item->actionGroup()->isExclusive());
    }
  }
  EXPECT_FALSE(Peer().Menu.RecorderStartStopMenu->isEnabled());
  EXPECT_TRUE(Peer().Menu.RecorderFileMenu->isEnabled());

  // No item has a shortcut key, and no caption a mnemonic.
  const QList<QAction*> all = Form->findChildren<QAction*>();
  // A floor on the count, so an empty result cannot pass the loop below without checking anything.
  ASSERT_GE(all.size(), 18);
  for (const QAction* action : all) {
    EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    EXPECT_FALSE(action->text().contains('&')) << action->text().toStdString();
  }
}

TEST_F(MainFormTest, EachMenuItemRunsItsOwnHandler) {
  Start();
  struct IntervalCase {
    QAction* Item;
    int32_t Buffers;
  };
  // The case list ends with 1 sec., so the interval is back at its start-up value afterwards. The
  // stored interval counts buffers: 60 for one minute.
  for (const IntervalCase& c :
       {IntervalCase{Peer().Menu.RecorderInterval3s, 3}, IntervalCase{Peer().Menu.RecorderInterval10s, 10},
        IntervalCase{Peer().Menu.RecorderInterval30s, 30}, IntervalCase{Peer().Menu.RecorderInterval1m, 60},
        IntervalCase{Peer().Menu.RecorderInterval1s, 1}}) {
    c.Item->trigger();
    EXPECT_EQ(Peer().Recorder.RecorderInterval, c.Buffers) << c.Item->text().toStdString();
    EXPECT_TRUE(c.Item->isChecked()) << c.Item->text().toStdString();
  }

  // The answer is queued before the trigger; the scripted box uses queued answers in order.
  Boxes.AnswerInput("10");
  Peer().Menu.PrescalerMenu->trigger();
  ASSERT_EQ(Boxes.Inputs.size(), 1u);
  EXPECT_EQ(Boxes.Inputs[0].Caption, AppTitle);
  EXPECT_EQ(Boxes.Inputs[0].Prompt, PrescalerPrompt);
  EXPECT_EQ(Peer().State.Counting.Prescaler, 10);

  // nullopt answers as a cancelled box. The box is still recorded, so Inputs holds two entries.
  Boxes.AnswerInput(std::nullopt);
  Peer().Menu.CalibrateMenu->trigger();
  ASSERT_EQ(Boxes.Inputs.size(), 2u);
  EXPECT_EQ(Boxes.Inputs[1].Prompt, CalibrationPrompt);

  // The data file's chooser has the extension and filter start-up gave it; a chosen file
  // enables Start.
  Boxes.AnswerSave(WorkDir.filePath("log.dat").toStdString());
  Peer().Menu.RecorderFileMenu->trigger();
  ASSERT_EQ(Boxes.Saves.size(), 1u);
  EXPECT_EQ(Boxes.Saves[0].DefaultExt, "DAT");
  EXPECT_EQ(Boxes.Saves[0].Filter, "data files (*.dat)|*.DAT");
  EXPECT_TRUE(Peer().Menu.RecorderStartStopMenu->isEnabled());
  Peer().Menu.RecorderStartStopMenu->trigger();
  EXPECT_TRUE(Peer().Recorder.RecorderActive);
  EXPECT_EQ(Peer().Menu.RecorderStartStopMenu->text(), "Stop");
  // Every queued answer was used, so no handler asked more or less than expected.
  EXPECT_EQ(Boxes.PendingAnswers(), 0u);
}

TEST_F(MainFormTest, WindowGeometryAndControls) {
  Start();
  Form->show();
  QApplication::processEvents();

  // The client area starts right under the menu bar and is 468 by 176, so the window's height is
  // the bar's height plus 176.
  EXPECT_EQ(Form->centralWidget()->geometry(), QRect(0, Peer().Menu.MainMenu->height(), 468, 176));
  EXPECT_EQ(Form->size(), QSize(468, Peer().Menu.MainMenu->height() + 176));
  EXPECT_EQ(Form->minimumSize(), Form->maximumSize()) << "the window must not be resizable";
  // Within 2 pixels of the available area's centre, which leaves room for rounding the odd halves.
  const QPoint offCentre = Form->frameGeometry().center() - Form->screen()->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2) << "centred on the screen when first shown";
  const Qt::WindowFlags flags = Form->windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));

  // The display image, the two group boxes and their controls. The bar and gauge geometries are
  // relative to their own group box.
  EXPECT_EQ(Peer().DisplayImage->geometry(), QRect(8, 8, 452, 104));
  EXPECT_EQ(Peer().TriggerBox->geometry(), QRect(8, 120, 222, 48));
  EXPECT_EQ(Peer().LevelBox->geometry(), QRect(238, 120, 222, 48));
  EXPECT_EQ(Peer().TriggerBar->geometry(), QRect(8, 24, 206, 16));
  EXPECT_EQ(Peer().LevelGauge->geometry(), QRect(8, 24, 206, 16));
  EXPECT_EQ(Peer().TriggerBar->parentWidget(), Peer().TriggerBox);
  EXPECT_EQ(Peer().LevelGauge->parentWidget(), Peer().LevelBox);
  EXPECT_EQ(Peer().TriggerBox->title(), " Trigger level : ");
  EXPECT_EQ(Peer().LevelBox->title(), " Input level : ");

  EXPECT_EQ(Peer().TriggerBar->orientation(), Qt::Horizontal);
  EXPECT_EQ(Peer().TriggerBar->minimum(), 1);
  EXPECT_EQ(Peer().TriggerBar->maximum(), 15000);
  EXPECT_EQ(Peer().TriggerBar->value(), 1);
  EXPECT_EQ(Peer().TriggerBar->singleStep(), 10);
  EXPECT_EQ(Peer().TriggerBar->pageStep(), 100);
  EXPECT_EQ(Peer().LevelGauge->MinValue(), 0);
  EXPECT_EQ(Peer().LevelGauge->MaxValue(), 30000);
  EXPECT_EQ(Peer().LevelGauge->Progress(), 0);

  // The trigger bar is the only control that takes the keyboard focus.
  for (const QWidget* widget : Form->findChildren<QWidget*>()) {
    if (widget == Peer().TriggerBar || widget->isWindow()) continue;
    EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << widget->metaObject()->className();
  }
  EXPECT_NE(Peer().TriggerBar->focusPolicy(), Qt::NoFocus);

  // Colours: the window in the tool-tip colour, the group boxes in silver.
  const QImage shot = Form->centralWidget()->grab().toImage();
  // (4, 4) lies outside the display image, which starts at (8, 8), so it shows the plain window
  // background.
  EXPECT_EQ(shot.pixelColor(4, 4), QApplication::palette().color(QPalette::ToolTipBase));
  // (Inside the frame the style may shade it; its corners show the plain background.)
  EXPECT_EQ(shot.pixelColor(8 + 220, 120 + 1), QColor(192, 192, 192));
  EXPECT_EQ(shot.pixelColor(238 + 220, 120 + 1), QColor(192, 192, 192));

  // The font is the window's own, set as Verdana with one fallback family at 11 pixels.
  const QFont font = Form->font();
  EXPECT_EQ(font.families().value(0), "Verdana");
  EXPECT_EQ(font.families().size(), 2) << "a system fallback follows Verdana";
  EXPECT_EQ(font.pixelSize(), 11);
}

TEST_F(MainFormTest, TriggerBarMovesByTenWithArrowsAndByAHundredWithPageKeys) {
  Start();
  Peer().TriggerBar->setValue(1000);
  // The key goes straight to the bar and the new value comes back, so each step is checked against
  // the one before.
  const auto press = [&](Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(Peer().TriggerBar, &event);
    return Peer().TriggerBar->value();
  };
  EXPECT_EQ(press(Qt::Key_Right), 1010);
  EXPECT_EQ(press(Qt::Key_Left), 1000);
  // Down moves like Right and Up like Left: +10 and -10, the single step. The page keys move by
  // 100, and End and Home go to 15000 and 1.
  EXPECT_EQ(press(Qt::Key_Down), 1010);
  EXPECT_EQ(press(Qt::Key_Up), 1000);
  EXPECT_EQ(press(Qt::Key_PageDown), 1100);
  EXPECT_EQ(press(Qt::Key_PageUp), 1000);
  EXPECT_EQ(press(Qt::Key_End), 15000);
  EXPECT_EQ(press(Qt::Key_Home), 1);
}

TEST_F(MainFormTest, BeforeTheFirstBufferTheReadoutIsEmptyAndTheGaugeAtZero) {
  Start();
  EXPECT_FALSE(Peer().DisplayImage->HasPicture());
  const QImage shot = Form->centralWidget()->grab().toImage();
  const QColor background = QApplication::palette().color(QPalette::ToolTipBase);
  // The middle and the last pixel (451, 103) of the 452 by 104 display area still show the
  // background: nothing is drawn there.
  EXPECT_EQ(shot.pixelColor(8 + 100, 8 + 50), background);
  EXPECT_EQ(shot.pixelColor(8 + 451, 8 + 103), background);
  EXPECT_EQ(Peer().LevelGauge->PercentDone(), 0);
  // Black on white before any peak is measured.
  EXPECT_EQ(Peer().LevelGauge->ForeColor(), 0x000000u);
  EXPECT_EQ(Peer().LevelGauge->BackColor(), 0xFFFFFFu);
}

TEST_F(MainFormTest, EachBufferIsShownOnTheReadoutAndHandedBack) {
  Start({Exits(2000)});
  FillBuffer();
  EXPECT_EQ(Peer().State.Latest.Frequency, 1000.0);
  ExpectReadout("1.000", 'k', AveragingOff);
  EXPECT_EQ(Peer().Capture.WaveIn->BuffersReturned(), 1);
  // The one buffer measured was handed back and queued again: 7 added at start-up plus 1.
  EXPECT_EQ(Peer().Capture.WaveIn->BuffersAdded(), 8);

  // What the window paints is the read-out, unscaled, at (8, 8).
  const QImage shot = Form->centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Both images are converted to one format, so the comparison is of pixels alone.
  EXPECT_TRUE(shot.copy(8, 8, 452, 104) ==
              Rendered("1.000", 'k', AveragingOff).convertToFormat(QImage::Format_RGB32));

  // The gauge shows the peak, 10000, out of 30000, which is 33 percent and inside the green band.
  EXPECT_EQ(Peer().LevelGauge->Progress(), 10000);
  EXPECT_EQ(Peer().LevelGauge->PercentDone(), 33);
  EXPECT_EQ(Peer().LevelGauge->ForeColor(), 0x00FF00u);
}

TEST_F(MainFormTest, TriggerLevelIsReadAtEachBuffer) {
  // At the start-up level of 1, peaks of ±500 leave the band, so the first buffer reads 1000 Hz.
  Start({Exits(2000, 500)});
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff);
  Peer().TriggerBar->setValue(500);  // the peaks no longer leave the band
  FillBuffer();
  // With no exits the reading is 0 Hz, shown as "0" with no unit prefix.
  EXPECT_EQ(Peer().State.Latest.Frequency, 0.0);
  ExpectReadout("0", ' ', AveragingOff);
}

TEST_F(MainFormTest, GaugeShowsThePeakInItsColourBand) {
  struct Case {
    int16_t MaxSample;
    int16_t MinSample;
    int Percent;
    uint32_t ForeColor;
    uint32_t BackColor;
  };
  // Colours are written with red in the low byte, so 0x0000FF is red.
  constexpr uint32_t Red = 0x0000FF, PaleRed = 0xBFBFFF, Orange = 0x00B0FF, PaleOrange = 0x9FDFEF,
                     Green = 0x00FF00, PaleGreen = 0xBFFFBF;
  // The percent is the larger of the peak and the negative peak's size over 30000, rounded down
  // and 100 at most. For example, 599 gives 1.997 and so 1, and {3000, -5000} gives 5000, which is
  // 16.7 and so 16. Red lies below 600 and above 29990, orange runs 600-1500 and 24001-29990, and
  // green 1501-24000.
  const Case cases[] = {
      {0, 0, 0, Red, PaleRed},
      {599, 0, 1, Red, PaleRed},
      {600, 0, 2, Orange, PaleOrange},
      {1500, 0, 5, Orange, PaleOrange},
      {1501, 0, 5, Green, PaleGreen},
      {24000, 0, 80, Green, PaleGreen},
      {24001, 0, 80, Orange, PaleOrange},
      {29990, 0, 99, Orange, PaleOrange},
      {29991, 0, 99, Red, PaleRed},
      {32767, 0, 100, Red, PaleRed},
      {100, -32768, 100, Red, PaleRed},
      {3000, -5000, 16, Green, PaleGreen},
      {0, -700, 2, Orange, PaleOrange},
  };
  std::vector<Samples> buffers;
  // One buffer per case, in table order, so the loop's n-th fill measures the n-th case.
  for (const Case& c : cases) buffers.push_back(Peaks(c.MaxSample, c.MinSample));
  Start(buffers);
  for (const Case& c : cases) {
    FillBuffer();
    SCOPED_TRACE(testing::Message() << "peaks " << c.MaxSample << ", " << c.MinSample);
    EXPECT_EQ(Peer().LevelGauge->PercentDone(), c.Percent);
    EXPECT_EQ(Peer().LevelGauge->ForeColor(), c.ForeColor);
    EXPECT_EQ(Peer().LevelGauge->BackColor(), c.BackColor);
  }
}

TEST_F(MainFormTest, WithMeasuringOffABufferIsOnlyHandedBack) {
  Start({Exits(2000), Peaks(20000, 0)});
  FillBuffer();
  const QImage before = Peer().DisplayImage->Picture().copy();
  const int32_t historyBefore = Peer().Averaging.HistoryCount;
  // Set directly: the flag is checked for each buffer, and no menu item is involved.
  Peer().State.MeasureEnabled = false;
  FillBuffer();
  EXPECT_EQ(Peer().Capture.WaveIn->BuffersReturned(), 2);
  // Even unmeasured, the buffer is handed back and queued again: returned rises to 2 and added to
  // 9.
  EXPECT_EQ(Peer().Capture.WaveIn->BuffersAdded(), 9);
  // Frequency, history, picture and gauge all keep the first buffer's values; the second buffer's
  // 20000 peak never reaches the gauge.
  EXPECT_EQ(Peer().State.Latest.Frequency, 1000.0);
  EXPECT_EQ(Peer().Averaging.HistoryCount, historyBefore);
  EXPECT_TRUE(Peer().DisplayImage->Picture() == before);
  EXPECT_EQ(Peer().LevelGauge->Progress(), 10000);
}

TEST_F(MainFormTest, AveragingSwitchKeepsTheHistoryAndTheStatusWordFollowsIt) {
  // Buffers alternate 1000.0 and 1000.5 Hz; ten of them average 1000.25 Hz.
  Start({Exits(2000), Exits(2001)});
  Peer().Menu.AverageOnMenu->trigger();
  EXPECT_TRUE(Peer().Menu.AverageOnMenu->isChecked());
  EXPECT_FALSE(Peer().Menu.AverageOffMenu->isChecked());
  EXPECT_EQ(Peer().Averaging.AverageSpan, AveragingOn);
  // Nine buffers are fewer than the ten averaged, so the read-out shows the ninth alone with three
  // decimals.
  for (int buffer = 1; buffer <= 9; ++buffer) FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOn);  // the ninth is a single value, with the status word
  FillBuffer();
  // Five at 1000.0 and five at 1000.5 give 1000.25 Hz. At four decimals in kHz that is 1.00025,
  // shown as "1.0003".
  ExpectReadout("1.0003", 'k', AveragingOn);  // the tenth gives the mean of all ten

  Peer().Menu.AverageOffMenu->trigger();
  EXPECT_TRUE(Peer().Menu.AverageOffMenu->isChecked());
  EXPECT_FALSE(Peer().Menu.AverageOnMenu->isChecked());
  EXPECT_EQ(Peer().Averaging.AverageSpan, AveragingOff);
  // The eleventh fill is Exits(2000) again: 1000.0 Hz alone, "1.000".
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff);
  FillBuffer();
  ExpectReadout("1.001", 'k', AveragingOff);  // 1000.5 Hz alone
  // The history stayed full at ten while averaging was off, with each new buffer replacing the
  // oldest.
  EXPECT_EQ(Peer().Averaging.HistoryCount, 10);

  // Switching on again averages at once over the buffers measured while it was off.
  Peer().Menu.AverageOnMenu->trigger();
  // The thirteenth buffer, 1000.0, joins a history still alternating five and five, so the mean is
  // again 1000.25.
  FillBuffer();
  ExpectReadout("1.0003", 'k', AveragingOn);
}

TEST_F(MainFormTest, ReadingFollowsTheLocaleDecimalSeparatorAfterALocaleChange) {
  Start({Exits(2000)});
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff);

  ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
  QEvent localeChange(QEvent::LocaleChange);
  // The window takes its separator from the locale when it gets a LocaleChange event, and this
  // buffer is drawn with it.
  QApplication::sendEvent(Form.get(), &localeChange);
  FillBuffer();
  // The locale is restored before the checks. The window keeps ',' because it reads the locale
  // again only on another change event.
  german.Restore();
  EXPECT_EQ(Peer().Formats.DecimalSeparator, ',');
  ExpectReadout("1,000", 'k', AveragingOff, ',');
}

TEST_F(MainFormTest, AboutShowsTheInformationBox) {
  Start();
  Boxes.AnswerMessage(ModalResult::mrOk);
  Peer().Menu.AboutMenu->trigger();
  ASSERT_EQ(Boxes.Messages.size(), 1u);
  // The About box is an information box with an OK button alone, and the queued mrOk answers it.
  EXPECT_EQ(Boxes.Messages[0].Text, AboutText());
  EXPECT_EQ(Boxes.Messages[0].Type, MsgDlgType::mtInformation);
  EXPECT_EQ(Boxes.Messages[0].Buttons, MsgDlgButtons::mbOK);
}

TEST_F(MainFormTest, ExitShowsTheNoticeThenClosesAndStopsTheCapture) {
  Start();
  Form->show();
  Boxes.AnswerMessage(ModalResult::mrOk);
  Peer().Menu.Exit1->trigger();
  ASSERT_EQ(Boxes.Messages.size(), 1u);
  EXPECT_EQ(Boxes.Messages[0].Text, ExitText());
  EXPECT_EQ(Boxes.Messages[0].Type, MsgDlgType::mtWarning);
  EXPECT_EQ(Boxes.Messages[0].Buttons, MsgDlgButtons::mbOK);
  // After the notice the window is hidden and its capture released.
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Peer().Capture.WaveIn, nullptr) << "the capture is shut down";
}

TEST_F(MainFormTest, CloseBoxSkipsTheExitNoticeButStillStopsTheCapture) {
  Start({Exits(2000)});
  Form->show();
  // Logging starts only now, so the counts below hold shutdown calls alone.
  Sound.LogCalls(true);
  EXPECT_TRUE(Form->close());
  EXPECT_TRUE(Boxes.Messages.empty());
  EXPECT_EQ(Peer().Capture.WaveIn, nullptr) << "the capture is shut down";
  const auto count = [&](WaveInOp op) {
    return std::count_if(Sound.Calls().begin(), Sound.Calls().end(),
                         [op](const WaveInCall& call) { return call.Op == op; });
  };
  EXPECT_GE(count(WaveInOp::Reset), 1);
  EXPECT_GE(count(WaveInOp::Close), 1);
  // The buffers the reset handed back still reach the window, which now leaves them alone.
  QApplication::processEvents();
  // After the events are handled, no buffer has been queued again, so the device has nothing to
  // fill.
  EXPECT_FALSE(Sound.FillNextBuffer());
}

TEST_F(MainFormTest, AnErrorInAHandlerReachesTheErrorBoxAndMeasuringGoesOn) {
  Start({Samples(SamplesPerBuffer, 0), Exits(2000)});
  // A silent buffer leaves RawFrequency at 0, which the calibration then has to divide by.
  FillBuffer();  // silence: RawFrequency 0
  Boxes.AnswerInput("1000");
  Peer().Menu.CalibrateMenu->trigger();  // a calibration against no frequency raises
  EXPECT_EQ(Errors, std::vector<std::string>{CalibrationNoFrequencyText});
  Errors.clear();
  // The failed calibration leaves the factor at 1.0.
  EXPECT_EQ(Peer().State.Counting.CalibrationFactor, 1.0);
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff);
}

TEST_F(MainFormTest, ABufferWhoseWorkFailsIsStillHandedBackAndTheNextIsMeasured) {
  Start({Exits(2000)});
  // File and Start are chosen first, so this buffer's work includes the recorder reading the
  // failing clock.
  Boxes.AnswerSave(WorkDir.filePath("log.dat").toStdString());
  Peer().Menu.RecorderFileMenu->trigger();
  Peer().Menu.RecorderStartStopMenu->trigger();
  ClockFails = true;
  FillBuffer();
  EXPECT_EQ(Errors, std::vector<std::string>{"the clock failed"});
  Errors.clear();
  EXPECT_EQ(Peer().Capture.WaveIn->BuffersReturned(), 1);
  // The failed buffer was still handed back and queued again: 1 returned, 8 added.
  EXPECT_EQ(Peer().Capture.WaveIn->BuffersAdded(), 8);
  // Without the hand-back the device would hold one buffer fewer for good; after seven such
  // failures nothing would arrive any more.
  for (int buffer = 0; buffer < 8; ++buffer) FillBuffer();
  EXPECT_EQ(Peer().Capture.WaveIn->BuffersReturned(), 9);
  Peer().Menu.RecorderStartStopMenu->trigger();  // Stop
  // The failed buffer wrote no line. The eight fills after it, one second each at the 1-second
  // interval, wrote eight lines of 1000.
  EXPECT_EQ(QString::fromUtf8(FileText(WorkDir.filePath("log.dat"))).count("\t1000\r\n"), 8);
}

struct LossCase {
  const char* Name;
  bool DeviceReports;  // the device says its input ended; otherwise it just stops delivering
  // The line the window should print to stderr when it notices the loss.
  const char* Line;
};

// gtest prints the parameter by its name in failure messages, and not as raw bytes.
void PrintTo(const LossCase& c, std::ostream* out) {
  *out << c.Name;
}

class LostInputTest : public MainFormTest, public testing::WithParamInterface<LossCase> {};

// Averaging on and the recorder writing every second; the input goes away in the middle of a
// buffer, the first attempt to reopen fails, the second succeeds.
TEST_P(LostInputTest, SaysNoInputRecordsNothingAndResumesWithAFreshHistory) {
  using namespace std::chrono_literals;
  Start({Exits(2000)});
  Peer().Menu.AverageOnMenu->trigger();
  const QString dataFile = WorkDir.filePath("readings.dat");
  Boxes.AnswerSave(dataFile.toStdString());
  Peer().Menu.RecorderFileMenu->trigger();
  Peer().Menu.RecorderStartStopMenu->trigger();
  FillBuffer();
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOn, '.', true);
  EXPECT_EQ(Peer().Averaging.HistoryCount, 2);
  // Kept so the test can post a late buffer from this device once a new one is open.
  const HWAVEIN lostDevice = Peer().Capture.WaveIn->DeviceHandle;

  // Half a buffer is delivered, so the input ends partway through a buffer that is never full.
  ASSERT_EQ(Sound.FillFrames(SamplesPerBuffer / 2), static_cast<size_t>(SamplesPerBuffer / 2));
  // Only the next open fails, which makes the first reopen fail and the second succeed.
  Sound.FailCall(WaveInOp::Open, 1, MMRESULT::MMSYSERR_NODRIVER);
  if (GetParam().DeviceReports) {
    // With the device reporting, the next input call fails and no frame is delivered. Without it,
    // frames simply stop coming, and the window notices after 2.5 s of silence, as the line says.
    Sound.FailCall(WaveInOp::Input, 1, MMRESULT::MMSYSERR_NODRIVER);
    EXPECT_EQ(Sound.FillFrames(1), 0u);
  }
  const auto noticed = RunUntil([&] { return Peer().Input.InputLost(); }, 5s);
  // Both kinds of loss have to be noticed within 3 s.
  EXPECT_LE(noticed, 3s);
  QApplication::processEvents();  // the part buffer the stop handed back
  ASSERT_TRUE(Peer().Input.InputLost());
  // Blank digits with "No input", and the averaging and recording status kept.
  ExpectReadout("", ' ', AveragingOn, '.', true, true);
  // With no input the gauge drops to zero.
  EXPECT_EQ(Peer().LevelGauge->Progress(), 0);
  EXPECT_EQ(Lines, std::vector<std::string>{GetParam().Line});
  EXPECT_FALSE(Peer().Capture.WaveIn->Recording) << "the lost capture is stopped";

  // The first reopen, 2 s on, fails; the second succeeds. Nothing is recorded meanwhile.
  RunUntil([&] { return Peer().Capture.WaveIn->Recording; }, 6s);
  ASSERT_TRUE(Peer().Capture.WaveIn->Recording) << "the capture was not reopened";
  // A new device handle, which lets the window tell the lost device's buffers from the new one's.
  EXPECT_NE(Peer().Capture.WaveIn->DeviceHandle, lostDevice);
  // The history is cleared on the reopen, so the outage's readings are never averaged with the new
  // ones.
  EXPECT_EQ(Peer().Averaging.HistoryCount, 0);
  EXPECT_TRUE(Peer().Input.InputLost()) << "\"No input\" stands until a buffer arrives";
  // Only the two buffers before the loss were recorded.
  EXPECT_EQ(FileText(dataFile).count("\r\n"), 2);

  // A buffer of the lost device that arrives late is left alone.
  const int32_t returned = Peer().Capture.WaveIn->BuffersReturned();
  WAVEHDR late;
  // Memory of the new capture's first buffer, posted under the lost device's handle. The window
  // goes by the handle, so it neither measures this buffer nor hands it back.
  late.lpData = Peer().Capture.WaveIn->Buffers[0].get();
  late.dwBufferLength = late.dwBytesRecorded = static_cast<uint32_t>(Peer().State.BufferBytes);
  QCoreApplication::postEvent(Form.get(), new BufferFilledEvent(lostDevice, &late));
  QApplication::processEvents();
  EXPECT_EQ(Peer().Capture.WaveIn->BuffersReturned(), returned);
  ExpectReadout("", ' ', AveragingOn, '.', true, true);

  FillBuffer();
  EXPECT_FALSE(Peer().Input.InputLost());
  // One buffer in a fresh history gives no mean yet, so the value is shown alone with three
  // decimals.
  ExpectReadout("1.000", 'k', AveragingOn, '.', true);  // one buffer: no mean yet
  EXPECT_EQ(Peer().Averaging.HistoryCount, 1);
  EXPECT_GT(Peer().LevelGauge->Progress(), 0);
  // The recorder writes its third line without a new Start.
  EXPECT_EQ(FileText(dataFile).count("\r\n"), 3) << "the recorder goes on by itself";
  // One stderr line for the whole outage, including the failed reopen.
  EXPECT_EQ(Lines.size(), 1u) << "no second line";
  EXPECT_TRUE(Errors.empty()) << "no error box";
}

INSTANTIATE_TEST_SUITE_P(
    Losses, LostInputTest,
    testing::Values(LossCase{"DeviceReportsTheEnd", true,
                             "tavric: sound input lost: The sound system is not available."},
                    LossCase{"BuffersStopComing", false, "tavric: sound input lost: no sound for 2.5 s"}),
    [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.Name); });

// A reopened device that delivers nothing is lost again, quietly, and tried again.
TEST_F(MainFormTest, AReopenedButSilentInputIsLostAgainWithoutASecondLine) {
  using namespace std::chrono_literals;
  Start({Exits(2000)});
  FillBuffer();
  // The input call fails once, so the device delivers nothing and the loss path starts.
  Sound.FailCall(WaveInOp::Input, 1, MMRESULT::MMSYSERR_ERROR);
  EXPECT_EQ(Sound.FillFrames(1), 0u);
  RunUntil([&] { return Peer().Input.InputLost(); }, 1s);
  ASSERT_TRUE(Peer().Input.InputLost());
  // The reopen comes about 2 s after the loss, within the 3 s allowed here.
  RunUntil([&] { return Peer().Capture.WaveIn->Recording; }, 3s);
  ASSERT_TRUE(Peer().Capture.WaveIn->Recording);
  const HWAVEIN reopened = Peer().Capture.WaveIn->DeviceHandle;
  // No first buffer within 5 s of the reopen: stopped, then opened once more 2 s later.
  const auto again = RunUntil([&] { return Peer().Capture.WaveIn->DeviceHandle != reopened; }, 9s);
  // The second reopen cannot come before StartLimit has passed since the first.
  EXPECT_GE(again, InputWatch::StartLimit);
  EXPECT_NE(Peer().Capture.WaveIn->DeviceHandle, reopened);
  EXPECT_TRUE(Peer().Input.InputLost());
  // The silent reopen is lost again without a second line.
  EXPECT_EQ(Lines.size(), 1u);
  // The device is left to work now, and one buffer restores the reading.
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff);
}

// A window that starts before its sound server (a login autostart) says "No input" and one line,
// and opens the input once it can.
TEST_F(MainFormTest, AWindowStartedWithoutInputSaysSoAndTriesAgain) {
  using namespace std::chrono_literals;
  // The first open fails, so the window starts with no capture running.
  Sound.FailCall(WaveInOp::Open, 1, MMRESULT::MMSYSERR_NODRIVER);
  Start({Exits(2000)});
  EXPECT_FALSE(Peer().Capture.WaveIn->Recording);
  EXPECT_TRUE(Peer().Input.InputLost());
  ExpectReadout("", ' ', AveragingOff, '.', false, true);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_THAT(Lines[0], testing::StartsWith("tavric: no sound input: Could not open the input device"));
  EXPECT_THAT(Lines[0], testing::EndsWith("; trying again every 2 s"));
  // The message has to fit on one stderr line.
  EXPECT_EQ(Lines[0].find_first_of("\r\n"), std::string::npos);
  const auto reopened = RunUntil([&] { return Peer().Capture.WaveIn->Recording; }, 4s);
  // Retries come about every 2 s. The 1.5 s floor shows the retry was not immediate.
  EXPECT_GE(reopened, 1500ms);
  ASSERT_TRUE(Peer().Capture.WaveIn->Recording);
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff);
  EXPECT_FALSE(Peer().Input.InputLost());
  // The successful reopen prints nothing more.
  EXPECT_EQ(Lines.size(), 1u);
}

// A window held up (stopped and continued, say) finds its watchdog late: that is no loss of
// input. Silence after it still is.
TEST_F(MainFormTest, AWindowHeldUpIsNotAWindowWithoutSound) {
  using namespace std::chrono_literals;
  Start({Exits(2000)});
  FillBuffer();
  // Sleeping blocks the event loop, so the watchdog's check arrives only after SilenceLimit has
  // passed.
  std::this_thread::sleep_for(InputWatch::SilenceLimit + 1s);  // no event is handled meanwhile
  QApplication::processEvents();
  // The late check must not count the window's own hold-up as silence.
  EXPECT_FALSE(Peer().Input.InputLost());
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff);
  EXPECT_TRUE(Lines.empty());
  const auto lost = RunUntil([&] { return Peer().Input.InputLost(); }, 5s);
  // Real silence after the hold-up still has to be noticed within 3 s.
  EXPECT_LE(lost, 3s) << "silence after the hold-up is a loss";
}

TEST_F(MainFormTest, StartUpAppliesTheSettingsFileToTheBarAndTheCounting) {
  QFile file("Pelmor.set");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // One entry per line: C for the calibration factor, P for the prescaler, T for the trigger
  // level, each ended by CRLF.
  file.write("C1.5\r\nP10\r\nT500\r\n");
  file.close();
  // Peaks of 600 lie above the file's trigger level of 500, so the buffer still reads.
  Start({Exits(2000, 600)});
  EXPECT_EQ(Peer().TriggerBar->value(), 500);
  EXPECT_EQ(Peer().State.Counting.Prescaler, 10);
  EXPECT_EQ(Peer().State.Counting.CalibrationFactor, 1.5);
  FillBuffer();
  EXPECT_EQ(Peer().State.Latest.Frequency, 15000.0);  // 10 x round(2000 x 1.5) / 2
}

// The locale is read before the settings file, so a comma locale's own file reads back.
TEST_F(MainFormTest, SettingsFileRoundTripsUnderACommaLocale) {
  QFile file("Pelmor.set");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The factor is written with the comma that a German locale gives.
  file.write("C1,25\r\nP1\r\nT1\r\n");
  file.close();
  ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
  Start();
  Form->show();
  const double factor = Peer().State.Counting.CalibrationFactor;
  // Changed directly, so the write on close has to carry the new factor, 0.75, with the comma.
  Peer().State.Counting.CalibrationFactor = 0.75;
  Form->close();
  // Restored only after close, because the settings are written while the window closes.
  german.Restore();
  EXPECT_EQ(factor, 1.25);
  EXPECT_EQ(FileText("Pelmor.set"), "C0,75\r\nP1\r\nT1\r\n");
}

TEST_F(MainFormTest, ClosingWritesTheSettingsAndEndsTheRecordersFileWithItsLastLine) {
  Start({Exits(2000)});
  Form->show();
  Peer().TriggerBar->setValue(1234);
  const QString dataFile = WorkDir.filePath("readings.dat");
  Boxes.AnswerSave(dataFile.toStdString());
  Peer().Menu.RecorderFileMenu->trigger();
  // The recorder runs at the 1-second interval, so each of the two buffers below writes one line.
  Peer().Menu.RecorderStartStopMenu->trigger();
  ASSERT_TRUE(Peer().Recorder.RecorderActive);
  FillBuffer();
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff, '.', true);  // with "Recording"

  EXPECT_TRUE(Form->close());
  EXPECT_TRUE(Boxes.Messages.empty());
  // The close writes the calibration factor, prescaler and trigger level with their start-up
  // values, apart from the trigger bar's 1234.
  EXPECT_EQ(FileText("Pelmor.set"), "C1\r\nP1\r\nT1234\r\n");
  const QByteArray lines = FileText(dataFile);
  EXPECT_EQ(lines.count("\r\n"), 2) << lines.toStdString();
  // The recorder's file ends with the last reading's line, and nothing is left unwritten.
  EXPECT_TRUE(lines.endsWith("\t1000\r\n")) << lines.toStdString();
  EXPECT_FALSE(Peer().Recorder.RecorderActive);
}

TEST_F(MainFormTest, HelpOpensTheBuiltInDocumentInAWindowOfItsOwn) {
  Start();
  Form->show();
  Peer().Menu.HelpMenu->trigger();
  ASSERT_NE(Peer().HelpViewer, nullptr);
  EXPECT_TRUE(Peer().HelpViewer->isVisible());
  EXPECT_TRUE(Peer().HelpViewer->isWindow());
  EXPECT_FALSE(Peer().HelpViewer->isModal());
  EXPECT_EQ(Peer().HelpViewer->windowTitle(), QString::fromUtf8(AppTitle));
  const QString text = Peer().HelpViewer->Browser().toPlainText();
  for (const char* topic : {"What the counter does", "Connecting a signal", "The trigger level",
                            "The input level", "Prescaler", "Calibration", "Averaging", "The recorder"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;
  }
  // The help opens at the top.
  EXPECT_EQ(Peer().HelpViewer->Browser().verticalScrollBar()->value(), 0);
  Form->close();
  // The help window is closed together with the main window.
  EXPECT_FALSE(Peer().HelpViewer->isVisible()) << "the help closes with the window";
}

}  // namespace
}  // namespace Tavric

namespace Tavric {
namespace {

// Three inputs on the simulated system's three devices; a test may take one away.
class ThreeInputs final : public InputChooser {
 public:
  std::vector<InputDevice> Inputs() override {
    // Whatever ListInputs gives for empty arguments comes first. The menu shows this entry as
    // "Default". The two named inputs follow, hw only while HwGone is false.
    std::vector<InputDevice> inputs = ListInputs({}, {});
    inputs.push_back({InputKind::ServerSource, "line", "Line In", 2, 1});
    if (!HwGone) inputs.push_back({InputKind::PortAudioDevice, "hw", "ALSA device", 2, 2});
    return inputs;
  }
  void Choose(const InputDevice& input, uint16_t channel) override {
    // Records what the window chose, so tests see the choice without a real device.
    Chosen = input.Name;
    Channel = channel;
  }
  std::string Chosen;
  // Starts at 9, a value neither Left (0) nor Right (1) gives, so 0 after start-up shows that
  // Choose ran.
  uint16_t Channel = 9;
  bool HwGone = false;
};

class InputMenuTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // The preferences live in the user's store, shared by every test, so any earlier choice is
    // cleared before the form reads it.
    Preferences().clear();
    // Set before Start, because the form takes its chooser when it is built.
    Inputs = &Choices;
  }
  void TearDown() override {
    // Cleared again after the base TearDown has destroyed the form, so nothing from this test
    // reaches the next one.
    MainFormTest::TearDown();
    Preferences().clear();
  }
  static QSettings Preferences() { return QSettings(QStringLiteral("Tavric"), QStringLiteral("Tavric")); }
  InputMenu& Menu() { return *Peer().Menu.InputChoice; }
  // The device the current capture was opened on.
  uint32_t OpenedDevice() { return Peer().Capture.WaveIn->DeviceId; }
  ThreeInputs Choices;
};

TEST_F(InputMenuTest, ListsTheInputsDefaultFirstThenTheChannelsAndRefresh) {
  Start();
  // The inputs come first, then Left and Right, the reference entry and Refresh, each part set
  // apart by a separator ("").
  EXPECT_EQ(Captions(Menu().Menu->actions()),
            (std::vector<QString>{"Default", "line (Line In)", "hw (ALSA device)", "", "Left", "Right", "",
                                  "Reference on the other channel...", "", "Refresh"}));
  EXPECT_TRUE(Menu().ReferenceItem->isCheckable());
  EXPECT_FALSE(Menu().ReferenceItem->isChecked());
  ASSERT_EQ(Menu().InputItems().size(), 3u);
  EXPECT_TRUE(Menu().InputItems()[0]->isChecked());
  EXPECT_TRUE(Menu().LeftItem->isChecked());
  EXPECT_EQ(Choices.Chosen, "default");
  EXPECT_EQ(Choices.Channel, 0);
  // The default input opens the wave mapper.
  EXPECT_EQ(OpenedDevice(), WAVE_MAPPER);
}

TEST_F(InputMenuTest, AChoiceReopensTheCaptureOnItAndTheReadingFollows) {
  Start({Exits(2000)});
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff);
  FillBuffer();
  ASSERT_GT(Peer().Averaging.HistoryCount, 0);

  SimulatedSignal tone;
  tone.Shape = SignalShape::SampleArray;
  tone.Samples = Exits(880);
  // The new signal is set before the choice, so the reopened capture plays 880 exits: 440 Hz.
  Sound.SetSignal(tone);
  Menu().InputItems()[1]->trigger();
  EXPECT_EQ(OpenedDevice(), 1u);
  EXPECT_EQ(Choices.Chosen, "line");
  EXPECT_EQ(Peer().Averaging.HistoryCount, 0) << "the history starts afresh";
  ASSERT_NE(Peer().Capture.WaveIn, nullptr);
  EXPECT_TRUE(Peer().Capture.WaveIn->Recording);
  FillBuffer();
  ExpectReadout("440", ' ', AveragingOff);

  Menu().RightItem->trigger();
  EXPECT_EQ(Choices.Channel, 1);
  // A new channel keeps the same device.
  EXPECT_EQ(OpenedDevice(), 1u);
}

TEST_F(InputMenuTest, TheChoiceIsRememberedAndAGoneInputFallsBackToTheDefault) {
  Start();
  Menu().InputItems()[2]->trigger();
  Menu().RightItem->trigger();
  // The form is destroyed, which leaves the choice behind only in the preferences.
  Form.reset();

  // A fresh chooser, so Chosen and Channel come from the new form alone.
  Choices = ThreeInputs();
  Start();
  EXPECT_TRUE(Menu().InputItems()[2]->isChecked());
  EXPECT_TRUE(Menu().RightItem->isChecked());
  EXPECT_EQ(Choices.Chosen, "hw");
  EXPECT_EQ(OpenedDevice(), 2u);

  Choices.HwGone = true;
  Menu().RefreshItem->trigger();
  // With hw gone, the list holds only the default entry and line.
  ASSERT_EQ(Menu().InputItems().size(), 2u);
  // The remembered hw is gone, so the default is checked, chosen and opened.
  EXPECT_TRUE(Menu().InputItems()[0]->isChecked());
  EXPECT_EQ(Choices.Chosen, "default");
  EXPECT_EQ(OpenedDevice(), WAVE_MAPPER);
  EXPECT_TRUE(Menu().RightItem->isChecked()) << "the channel stays";
}

// The chosen input ends and, while the window tries it again, is not on the list (its sound
// server restarting): it is tried again, with one line and no box, and kept; it comes back.
TEST_F(InputMenuTest, AMissingInputIsTriedAgainWithoutABoxAndKept) {
  using namespace std::chrono_literals;
  Start({Exits(2000)});
  Menu().InputItems()[2]->trigger();
  ASSERT_EQ(OpenedDevice(), 2u);
  Choices.HwGone = true;
  // The input call fails once, so the capture on hw ends and the window retries it.
  Sound.FailCall(WaveInOp::Input, 1, MMRESULT::MMSYSERR_NODRIVER);
  EXPECT_EQ(Sound.FillFrames(1), 0u);
  RunUntil([&] { return Peer().Input.InputLost(); }, 3s);
  ASSERT_TRUE(Peer().Input.InputLost());
  // Two attempts while it is missing: nothing else is opened, and it is said once.
  RunUntil([] { return false; }, 4500ms);
  EXPECT_FALSE(Peer().Capture.WaveIn->Recording);
  EXPECT_TRUE(Errors.empty()) << "no box holds the window up";
  EXPECT_EQ(
      Lines,
      (std::vector<std::string>{
          "tavric: sound input lost: The sound system is not available.",
          "tavric: the input hw is missing; it is tried again every 2 s (the Input menu chooses another)"}));
  EXPECT_TRUE(Menu().InputItems()[2]->isChecked());
  // The missing input keeps its check and its place, and its caption says that it is retried.
  EXPECT_EQ(Menu().InputItems()[2]->text(), "hw (ALSA device) - missing, tried again every 2 s");
  EXPECT_EQ(Choices.Chosen, "hw");
  // The remembered choice is not replaced while the input is missing.
  EXPECT_EQ(Preferences().value("Input/Device").toString(), "hw");

  Choices.HwGone = false;
  RunUntil([&] { return Peer().Capture.WaveIn->Recording; }, 3s);
  ASSERT_TRUE(Peer().Capture.WaveIn->Recording);
  // Once hw is listed again, the retry opens hw itself and not the default.
  EXPECT_EQ(OpenedDevice(), 2u);
  EXPECT_EQ(Menu().InputItems()[2]->text(), "hw (ALSA device)");
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff);
  EXPECT_EQ(Lines.size(), 2u);
}

// While the chosen input is missing the user may take another: it is measured at once.
TEST_F(InputMenuTest, TheUserMayTakeAnotherInputWhileTheChosenIsMissing) {
  using namespace std::chrono_literals;
  Start({Exits(2000)});
  Menu().InputItems()[2]->trigger();
  Choices.HwGone = true;
  Sound.FailCall(WaveInOp::Input, 1, MMRESULT::MMSYSERR_NODRIVER);
  EXPECT_EQ(Sound.FillFrames(1), 0u);
  // Both the loss line and the missing line are printed before the user chooses.
  RunUntil([&] { return Lines.size() == 2; }, 5s);
  ASSERT_EQ(Lines.size(), 2u);
  Menu().InputItems()[1]->trigger();
  EXPECT_TRUE(Peer().Capture.WaveIn->Recording);
  EXPECT_EQ(OpenedDevice(), 1u);
  // Choosing another input ends the retry of hw, so its caption loses the note.
  EXPECT_EQ(Menu().InputItems()[2]->text(), "hw (ALSA device)");
  // The new choice replaces hw in the preferences.
  EXPECT_EQ(Preferences().value("Input/Device").toString(), "line");
  FillBuffer();
  ExpectReadout("1.000", 'k', AveragingOff);
}

// The remembered input is not on the list when the window starts (its server not up yet): the
// default stands in, and the remembered input is taken when it comes after a loss.
TEST_F(InputMenuTest, TheRememberedInputIsTakenWhenItComes) {
  using namespace std::chrono_literals;
  RememberInput("hw");
  Choices.HwGone = true;
  // The open at start-up fails, so the window starts lost and keeps retrying.
  Sound.FailCall(WaveInOp::Open, 1, MMRESULT::MMSYSERR_NODRIVER);
  Start({Exits(2000)});
  EXPECT_TRUE(Peer().Input.InputLost());
  // hw is listed again before a retry, and the retry takes it rather than the default.
  Choices.HwGone = false;
  RunUntil([&] { return Peer().Capture.WaveIn->Recording; }, 3s);
  ASSERT_TRUE(Peer().Capture.WaveIn->Recording);
  EXPECT_EQ(OpenedDevice(), 2u);
  EXPECT_TRUE(Menu().InputItems()[2]->isChecked());
  EXPECT_EQ(Preferences().value("Input/Device").toString(), "hw");
}

TEST_F(InputMenuTest, AnInputThatCannotBeOpenedIsSaidOnceAndTheDefaultTakesItsPlace) {
  Start();
  // Only the open for the chosen input fails; the open of the default after it succeeds.
  Sound.FailCall(WaveInOp::Open, 1, MMRESULT::MMSYSERR_BADDEVICEID);
  Menu().InputItems()[1]->trigger();
  ASSERT_EQ(Errors.size(), 1u);
  // A choice the user made gets a box, unlike a loss while measuring.
  EXPECT_THAT(Errors[0], testing::StartsWith("Could not open the input device for recording"));
  Errors.clear();
  EXPECT_TRUE(Menu().InputItems()[0]->isChecked());
  EXPECT_EQ(Choices.Chosen, "default");
  EXPECT_EQ(OpenedDevice(), WAVE_MAPPER);
  EXPECT_TRUE(Peer().Capture.WaveIn->Recording);
  // The fallback is remembered, so the next start opens the default.
  EXPECT_EQ(QSettings(QStringLiteral("Tavric"), QStringLiteral("Tavric")).value("Input/Device").toString(),
            "default");
}

// A reference tone on the channel not chosen. The simulated card plays 15003 Hz and 5001 Hz: as a
// card whose clock runs 200 ppm slow records 15000 Hz and 5000 Hz.
class ReferenceTest : public InputMenuTest {
 protected:
  void StartStereo(SimulatedSignal left, SimulatedSignal right) {
    // The first signal is the left channel and the second the right. Open is used and not Start,
    // which would replace them with a single array.
    Sound.SetSignal(std::move(left));
    Sound.SetSecondChannel(std::move(right));
    Open();
  }
  void TurnOn(const std::string& entry) {
    // The frequency answers the box that the reference item opens.
    Boxes.AnswerInput(entry);
    Menu().ReferenceItem->trigger();
  }
  uint16_t RecordedChannels() { return Peer().Capture.WaveIn->WaveFormat->nChannels; }
  // The caption, as the menu shows it when it opens.
  std::string ShownCaption() {
    // The caption is brought up to date when the menu opens, so the menu is shown and hidden
    // around the read.
    Menu().Menu->popup(QPoint());
    const std::string caption = Menu().ReferenceItem->text().toStdString();
    Menu().Menu->hide();
    return caption;
  }
  static SimulatedSignal Tone(double hz) { return SimulatedSignal::Sine(hz, 10000); }
};

TEST_F(ReferenceTest, TheEntryAsksForTheFrequencyAndOnlyAValidOneTurnsItOn) {
  StartStereo(Tone(15003), Tone(5001));
  // Without the reference the capture records a single channel.
  ASSERT_EQ(RecordedChannels(), 1);

  Boxes.AnswerInput(std::nullopt);
  Menu().ReferenceItem->trigger();
  ASSERT_EQ(Boxes.Inputs.size(), 1u);
  EXPECT_EQ(Boxes.Inputs[0].Caption, AppTitle);
  EXPECT_EQ(Boxes.Inputs[0].Prompt, ReferencePrompt);
  EXPECT_FALSE(Menu().ReferenceItem->isChecked()) << "cancel leaves it off";
  EXPECT_EQ(RecordedChannels(), 1);

  // Each entry is refused with a box, leaves the item unchecked and the capture in mono. "5000,5"
  // fails because the separator is still '.'.
  for (const char* invalid : {"abc", "0", "-5000", "22050", "5000,5"}) {
    SCOPED_TRACE(invalid);
    Boxes.Messages.clear();
    Boxes.AnswerInput(invalid);
    Boxes.AnswerMessage(ModalResult::mrOk);
    Menu().ReferenceItem->trigger();
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_EQ(Boxes.Messages[0].Text, ReferenceInvalidText);
    EXPECT_FALSE(Menu().ReferenceItem->isChecked());
    EXPECT_EQ(RecordedChannels(), 1);
  }

  TurnOn("5000.5");
  EXPECT_TRUE(Menu().ReferenceItem->isChecked());
  EXPECT_EQ(Menu().ReferenceHz(), 5000.5);
  // Turning the reference on reopens the capture with two channels and a fresh history.
  EXPECT_EQ(RecordedChannels(), 2);
  EXPECT_TRUE(Peer().Capture.WaveIn->Recording);
  EXPECT_EQ(Peer().Averaging.HistoryCount, 0) << "the history starts afresh";

  Menu().ReferenceItem->trigger();
  EXPECT_FALSE(Menu().ReferenceItem->isChecked());
  EXPECT_EQ(RecordedChannels(), 1);
  // One cancel, five refused entries and one valid entry make 7 boxes; turning it off adds none.
  EXPECT_EQ(Boxes.Inputs.size(), 7u) << "turning it off asks nothing";
  EXPECT_EQ(Boxes.PendingAnswers(), 0u);
}

TEST_F(ReferenceTest, TheEntryTakesTheProgramsDecimalSeparator) {
  StartStereo(Tone(15003), Tone(5001));
  // Set directly, without a locale change.
  Peer().Formats.DecimalSeparator = ',';
  TurnOn("5000,5");
  EXPECT_EQ(Menu().ReferenceHz(), 5000.5);
  Menu().ReferenceItem->trigger();
  Boxes.AnswerInput(std::nullopt);
  Menu().ReferenceItem->trigger();
  // The box opens with the last valid frequency written with the program's separator.
  EXPECT_EQ(Boxes.Inputs.back().InitialText, "5000,5") << "the last frequency is offered";
}

struct ReferenceCase {
  const char* Name;
  // True puts the reference on the left and chooses the Right channel for the signal.
  bool Right;          // the signal on the right, the reference on the left
  double ReferenceHz;  // played; 0 for none
  const char* Readout;
  const char* Caption;
};

class ReferenceCases : public ReferenceTest, public testing::WithParamInterface<ReferenceCase> {};

// With a reference the gate reading, the average and the recorder see the reading at the card's
// true clock; a reference that gives nothing fit to scale by leaves the reading as it was.
TEST_P(ReferenceCases, TheReadingIsScaledOnlyByAReferenceThatReadsNearItsNominal) {
  const ReferenceCase& row = GetParam();
  // A reference of 0 plays silence, so no tone can be found.
  const SimulatedSignal reference = row.ReferenceHz > 0 ? Tone(row.ReferenceHz) : SimulatedSignal::Silence();
  if (row.Right) {
    StartStereo(reference, Tone(15003));
    // The signal is on the right, so that channel is chosen before the reference is turned on.
    Menu().RightItem->trigger();
  } else {
    StartStereo(Tone(15003), reference);
  }
  FillBuffer();
  // The simulated card plays its first channel in mono, whichever is chosen.
  if (!row.Right) ExpectReadout("15.003", 'k', AveragingOff);
  EXPECT_EQ(ShownCaption(), "Reference on the other channel...");

  TurnOn("5000");
  ASSERT_EQ(Boxes.PendingAnswers(), 0u);
  // Before any two-channel buffer only the nominal frequency is known.
  EXPECT_EQ(ShownCaption(), "Reference on the other channel (5000 Hz)...") << "before a buffer";
  // Set directly, so the read-out shows the mean with four decimals.
  Peer().Averaging.AverageSpan = AveragingOn;
  // HistoryLength fills the whole history, and its first entry shows how each buffer was scaled.
  for (int i = 0; i < HistoryLength; ++i) FillBuffer();
  EXPECT_EQ(ShownCaption(), row.Caption);
  // With the reference found, 15003 x 5000 / 5001 is exactly 15000, and the caption gives
  // 5000/5001 - 1 = -199.96 ppm. Without one, the reading stays 15003.
  const double expected = row.Readout == std::string("15.0000") ? 15003 * 5000 / 5001.0 : 15003;
  EXPECT_NEAR(Peer().Averaging.History[0].Frequency, expected, 1e-6);
  EXPECT_NEAR(Peer().State.Latest.RawFrequency, expected, 1e-6);
  ExpectReadout(row.Readout, 'k', AveragingOn);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceCases,
    testing::Values(
        ReferenceCase{"OnTheRight", false, 5001, "15.0000",
                      "Reference on the other channel (5000 Hz, clock -199.96 ppm)..."},
        ReferenceCase{"OnTheLeft", true, 5001, "15.0000",
                      "Reference on the other channel (5000 Hz, clock -199.96 ppm)..."},
        ReferenceCase{
            "Absent", false, 0, "15.0030",
            "Reference on the other channel (5000 Hz, no reference found: readings not corrected)..."},
        ReferenceCase{
            "FarFromItsNominal", false, 4000, "15.0030",
            "Reference on the other channel (5000 Hz, reads 4000.00 Hz: readings not corrected)..."}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.Name); });

TEST_F(ReferenceTest, TheReferenceIsRememberedBesideTheInput) {
  StartStereo(Tone(15003), Tone(5001));
  TurnOn("5000");
  Form.reset();
  // The reference and its frequency are stored in the preferences beside the input.
  EXPECT_TRUE(Preferences().value("Input/Reference").toBool());
  EXPECT_EQ(Preferences().value("Input/ReferenceHz").toDouble(), 5000);

  Open();
  // On opening again, the reference is on and the capture records two channels.
  EXPECT_TRUE(Menu().ReferenceItem->isChecked());
  EXPECT_EQ(RecordedChannels(), 2);
  FillBuffer();
  // The reading is already scaled, 15000 Hz, with three decimals since averaging is off.
  ExpectReadout("15.000", 'k', AveragingOff);
  // Pelmor.set must not hold the reference's frequency.
  EXPECT_FALSE(QFile::exists(QStringLiteral("Pelmor.set")) &&
               FileText(QStringLiteral("Pelmor.set")).contains("5000"))
      << "never in the settings file";
}

TEST_F(ReferenceTest, AnInputThatCannotRecordTwoChannelsIsSaidAndTheReferenceTurnedOff) {
  StartStereo(Tone(15003), Tone(5001));
  // The two-channel open fails with a bad format; the single-channel open after it succeeds.
  Sound.FailCall(WaveInOp::Open, 1, MMRESULT::WAVERR_BADFORMAT);
  TurnOn("5000");
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_THAT(Errors[0], testing::HasSubstr("the reference is turned off"));
  Errors.clear();
  EXPECT_FALSE(Menu().ReferenceItem->isChecked());
  EXPECT_EQ(RecordedChannels(), 1);
  EXPECT_TRUE(Peer().Capture.WaveIn->Recording);
  // The turned-off state is what the preferences keep.
  EXPECT_FALSE(Preferences().value("Input/Reference").toBool());
}

}  // namespace
}  // namespace Tavric
