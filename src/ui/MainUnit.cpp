#include "ui/MainUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <array>

#include "display/SevenSegment.h"
#include "measurement/Averaging.h"
#include "measurement/CountingLimits.h"
#include "measurement/LevelBands.h"
#include "measurement/MeasurementStep.h"
#include "platform/gauge/Gauge.h"
#include "settings/Entries.h"
#include "settings/SettingsFile.h"
#include "ui/AppInfo.h"
#include "ui/DisplayImage.h"
#include "ui/HelpViewer.h"
#include "ui/InputMenu.h"
#include "ui/RemoteLink.h"
#include "ui/ScrollBar.h"
#include "ui/analysis/AnalysisForm.h"
#include "ui/analysis/AnalysisPlacement.h"

namespace Tavric {

namespace {

constexpr int ClientWidth = 468;
constexpr int ClientHeight = 176;

// The group boxes' background: the classic desktop colour of inactive caption text, silver.
const QColor GroupBoxColor(192, 192, 192);

QFont FormFont() {
  // Verdana at 8 pt (11 pixels at 96 dpi); the system's sans-serif where Verdana is missing.
  QFont font(QStringLiteral("Verdana"));
  font.setFamilies(
      {QStringLiteral("Verdana"), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

QGroupBox* MakeGroupBox(const char* caption, QRect geometry, QWidget* parent) {
  auto* box = new QGroupBox(QString::fromUtf8(caption), parent);
  box->setGeometry(geometry);
  box->setAutoFillBackground(true);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, GroupBoxColor);
  box->setPalette(palette);
  box->setFocusPolicy(Qt::NoFocus);
  return box;
}

// The Interval items, in the order of RecorderIntervals.
constexpr std::array<QAction * MainMenuItems::*, RecorderIntervals.size()> RecorderIntervalItems = {
    &MainMenuItems::RecorderInterval1s, &MainMenuItems::RecorderInterval3s,
    &MainMenuItems::RecorderInterval10s, &MainMenuItems::RecorderInterval30s,
    &MainMenuItems::RecorderInterval1m};

}  // namespace

TMainForm::TMainForm(MainFormServices services, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      Input({[this] {
               StopCapture(Capture);
               ShowNoInput();
             },
             [this] { return ReopenLostCapture(); }, services.Log}),
      Services(std::move(services)) {
  Capture.Window = &Poster;
  Capture.Api = &Services.SoundInput;
  CreateControls();
  CreateMenu();
  FormCreate();
}

// The sound input is stopped and its thread joined on every way out.
TMainForm::~TMainForm() {
  Input.StopWatching();
  ShutDownCapture(Capture);
}

void TMainForm::CreateControls() {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("MainForm"));
  setFont(FormFont());

  auto* client = new QWidget(this);
  client->setFixedSize(ClientWidth, ClientHeight);
  client->setAutoFillBackground(true);
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
  client->setPalette(palette);
  setCentralWidget(client);

  DisplayImage = new TImage(client);
  DisplayImage->move(8, 8);

  TriggerBox = MakeGroupBox(" Trigger level : ", QRect(8, 120, 222, 48), client);
  TriggerBar = new TScrollBar(TriggerBox);
  TriggerBar->setGeometry(8, 24, 206, 16);
  TriggerBar->setRange(TriggerLevelMin, TriggerLevelMax);
  TriggerBar->setSingleStep(10);
  TriggerBar->setPageStep(100);
  TriggerBar->setValue(TriggerLevelMin);
  TriggerBar->setFocusPolicy(Qt::StrongFocus);
  // The level as a number, which the bar itself never shows; it changes only by hand.
  const auto triggerTip = [this](int level) {
    TriggerBar->setToolTip(
        QStringLiteral("Trigger level: %1 (band of \u00b1%1 around 0, of 1 to 15000)").arg(level));
  };
  triggerTip(TriggerLevelMin);
  connect(TriggerBar, &QScrollBar::valueChanged, this, triggerTip);

  LevelBox = MakeGroupBox(" Input level : ", QRect(238, 120, 222, 48), client);
  LevelGauge = new TGauge(LevelBox);
  LevelGauge->setGeometry(8, 24, 206, 16);
  LevelGauge->SetMinValue(0);
  LevelGauge->SetMaxValue(LevelGaugeMax);
  LevelGauge->SetProgress(0);
  LevelGauge->setToolTip(
      QStringLiteral("Input level: the larger peak of the latest second, in percent of 30000 (full scale is "
                     "32767); red when too low or clipping, orange when marginal, green when good"));

  setFocusPolicy(Qt::NoFocus);
  client->setFocusPolicy(Qt::NoFocus);
  TriggerBar->setFocus();
  // Fixed size: the window is exactly the menu bar and the client area.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TMainForm::OnClick(QAction* action, void (TMainForm::*handler)()) {
  connect(action, &QAction::triggered, this, [this, handler] { Guard([&] { (this->*handler)(); }); });
}

void TMainForm::CreateMenu() {
  Menu.MainMenu = menuBar();
  const auto command = [this](const char* caption, void (TMainForm::*handler)()) {
    QAction* action = Menu.MainMenu->addAction(QString::fromUtf8(caption));
    OnClick(action, handler);
    return action;
  };
  const auto radio = [this](QMenu* menu, QActionGroup* group, const char* caption, bool checked,
                            void (TMainForm::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setCheckable(true);
    action->setChecked(checked);
    group->addAction(action);
    OnClick(action, handler);
    return action;
  };

  Menu.PrescalerMenu = command("Prescaler", &TMainForm::PrescalerMenuClick);
  Menu.CalibrateMenu = command("Calibrate", &TMainForm::CalibrateMenuClick);

  Menu.AverageMenu = Menu.MainMenu->addMenu(QStringLiteral("Average"));
  auto* averageGroup = new QActionGroup(this);
  Menu.AverageOnMenu = radio(Menu.AverageMenu, averageGroup, "On", false, &TMainForm::AverageOnMenuClick);
  Menu.AverageOffMenu = radio(Menu.AverageMenu, averageGroup, "Off", true, &TMainForm::AverageOffMenuClick);

  Menu.RecorderMenu = Menu.MainMenu->addMenu(QStringLiteral("Recorder"));
  Menu.RecorderStartStopMenu = Menu.RecorderMenu->addAction(QStringLiteral("Start"));
  OnClick(Menu.RecorderStartStopMenu, &TMainForm::RecorderStartStopMenuClick);
  Menu.RecorderIntervalMenu = Menu.RecorderMenu->addMenu(QStringLiteral("Interval"));
  auto* intervalGroup = new QActionGroup(this);
  for (std::size_t i = 0; i < RecorderIntervals.size(); ++i) {
    QAction* action = Menu.RecorderIntervalMenu->addAction(QString::fromUtf8(RecorderIntervals[i].Caption));
    action->setCheckable(true);
    intervalGroup->addAction(action);
    connect(action, &QAction::triggered, this, [this, seconds = RecorderIntervals[i].Seconds] {
      Guard([&] { RecorderIntervalClick(seconds); });
    });
    Menu.*RecorderIntervalItems[i] = action;
  }
  Menu.RecorderFileMenu = Menu.RecorderMenu->addAction(QStringLiteral("File"));
  OnClick(Menu.RecorderFileMenu, &TMainForm::RecorderFileMenuClick);

  // What this program adds takes one place in the bar, so that the bar still fits the window.
  Menu.ToolsMenu = Menu.MainMenu->addMenu(QStringLiteral("Tools"));
  Menu.AnalysisMenu = Menu.ToolsMenu->addAction(QStringLiteral("Analysis..."));
  OnClick(Menu.AnalysisMenu, &TMainForm::AnalysisMenuClick);
  Menu.AboutMenu = command("About", &TMainForm::AboutMenuClick);
  Menu.HelpMenu = command("Help", &TMainForm::HelpMenuClick);
  Menu.Exit1 = command("Exit", &TMainForm::ExitClick);
  // F1 as on every desktop; the Help item itself keeps no shortcut.
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [this] { Guard([this] { HelpMenuClick(); }); });
  // Input goes before Analysis, which works on what it records.
  Menu.InputChoice = new InputMenu(*Menu.ToolsMenu, Menu.AnalysisMenu,
                                   Services.Inputs != nullptr ? *Services.Inputs : DefaultInputOnly,
                                   [this] { Guard([this] { InputChanged(); }); });
  OnClick(Menu.InputChoice->ReferenceItem, &TMainForm::ReferenceMenuClick);
  // The clock error is put in the caption when someone looks, not with every buffer.
  connect(Menu.InputChoice->Menu, &QMenu::aboutToShow, this, [this] { ShowReference(); });
}

void TMainForm::FormCreate() {
  HelpFile = QString::fromUtf8(HelpDocument);
  // AppTitle is a constant; the window is double-buffered by Qt's backing store.
  SaveDialog = RecorderSaveDialogOptions();
  setWindowTitle(QString::fromUtf8(AppTitle));

  State.Counting.Prescaler = 1;
  State.Counting.CalibrationFactor = 1.0;
  Recorder.RecorderInterval = 1;
  Recorder.RecorderActive = false;
  Recorder.RecorderFirst = false;
  Formats = ReadLocaleFormats(QLocale());

  SettingsPath = ResolveSettingsPath();
  int32_t triggerPosition = TriggerBar->value();
  SettingsWritable = LoadSettings(SettingsPath, State, triggerPosition, Formats.DecimalSeparator);
  TriggerBar->setValue(triggerPosition);

  Averaging.AverageSpan = AveragingOff;
  ClearHistory(Averaging);

  ShowRecorder({RecorderMenus(Recorder), {}});

  State.SampleRate = DefaultSampleRate;
  State.BufferBytes = DefaultBufferBytes;
  OpenChosenInput();
  // The first failure says why: a start after a failed open fails for want of a device.
  const std::string openError = Capture.WaveIn && !Capture.WaveIn->Opened ? Capture.WaveIn->LastError : "";
  StartCapture(Capture);
  if (Capture.WaveIn && Capture.WaveIn->Recording) {
    Input.Watch();
  } else {
    // After the error box, if there was one: a sound server that is not up yet may come.
    Input.NotStarted(!openError.empty() ? openError
                     : Capture.WaveIn   ? Capture.WaveIn->LastError
                                        : "no capture");
  }

  State.MeasureEnabled = true;
}

bool TMainForm::event(QEvent* event) {
  if (event->type() == BufferFilledEvent::EventType() || event->type() == InputEndedEvent::EventType())
    MarkTakenOver(event);
  if (event->type() == BufferFilledEvent::EventType()) {
    const auto* filled = static_cast<BufferFilledEvent*>(event);
    Guard([&] { BufferFull(filled->Device, filled->Header); });
    return true;
  }
  if (event->type() == InputEndedEvent::EventType()) {
    const auto* ended = static_cast<InputEndedEvent*>(event);
    // Only the running device's end counts; one closed since has been dealt with.
    if (Capture.WaveIn && Capture.WaveIn->Recording && ended->Device == Capture.WaveIn->DeviceHandle)
      Guard([&] { Input.InputEnded(WaveInErrorText(ended->Reason)); });
    return true;
  }
  return QMainWindow::event(event);
}

void TMainForm::BufferFull(HWAVEIN device, const WAVEHDR* header) {
  // Shut down, or late from a device closed since: the buffer is no longer ours.
  if (!Capture.WaveIn || device != Capture.WaveIn->DeviceHandle) return;
  const auto handBack = Capture.WaveIn->HandBackOnExit();
  if (!State.MeasureEnabled) return;
  // A part buffer, handed back by a stop, holds less than a gate's samples.
  if (header->dwBytesRecorded < header->dwBufferLength) return;
  Input.BufferArrived();

  // With a reference, the signal is counted alone, at the card's true clock when the reference
  // tells it.
  const WAVEHDR* signal = header;
  double clockScale = 1;
  if (Reference) {
    Reference->Split(*header, TriggerBar->value());
    signal = &Reference->Signal();
    if (const ReferenceReading last = Reference->Last(); last.Status == ReferenceStatus::Measured)
      clockScale = last.Clock.Scale;
  }
  const BufferResult result = AnalyseBuffer(signal->lpData, TriggerBar->value(), State, Averaging,
                                            Formats.DecimalSeparator, clockScale);
  if (Services.Remote) Services.Remote->Push(State);
  ShowReading(result.Reading);
  LevelGauge->SetLevel(result.Level.Progress, result.Level.Colors.ForeColor, result.Level.Colors.BackColor);
  ShowRecorder(RecorderStep(Recorder, result.Reading.Text, result.Reading.UnitPrefix,
                            Formats.DecimalSeparator, RecorderDates));
  if (Analysis) {
    const auto reference =
        Reference ? std::optional(ReferenceSamples{Reference->Reference(), Reference->NominalHz()})
                  : std::nullopt;
    Analysis->BufferFull(*signal, TriggerBar->value(), State.Counting, Formats.DecimalSeparator, reference);
  }
  if (Reference && Menu.InputChoice->Menu->isVisible()) ShowReference();
}

void TMainForm::ShowReference() {
  if (Reference) Menu.InputChoice->ShowReference(Reference->Summary(Formats.DecimalSeparator));
}

void TMainForm::InputChanged() {
  if (Analysis) Analysis->InputChanged();
  Input.StopWatching();
  ChosenInputMissing = false;
  StopCapture(Capture);
  if (!ReopenCapture() && Capture.WaveIn != nullptr) {
    // Most likely an input of one channel: it is recorded without the reference.
    if (Menu.InputChoice->ReferenceHz()) {
      Services.ShowError(Capture.WaveIn->LastError +
                         "\nThe input cannot be recorded in two channels: the reference is turned off.");
      Menu.InputChoice->SetReference(std::nullopt);
      return;
    }
    // An input that cannot be recorded (taken by another program, or gone) is said once, and the
    // system's default takes its place.
    if (Menu.InputChoice->ChosenInput().Kind != InputKind::SystemDefault) {
      Services.ShowError(Capture.WaveIn->LastError);
      Menu.InputChoice->ChooseDefault();
      return;
    }
  }
  Input.Watch();
}

void TMainForm::ShowReading(const Reading& reading) {
  const DisplayStatus status{Averaging.AverageSpan, Recorder.RecorderActive, Formats.DecimalSeparator};
  DisplayImage->ShowReading(reading.Text, reading.UnitPrefix, false, status);
}

void TMainForm::ShowNoInput() {
  DisplayStatus status{Averaging.AverageSpan, Recorder.RecorderActive, Formats.DecimalSeparator};
  status.NoInput = true;
  DisplayImage->ShowReading("", ' ', false, status);
  const InputLevel none = LevelOf(0, 0);
  LevelGauge->SetLevel(none.Progress, none.Colors.ForeColor, none.Colors.BackColor);
}

// The input chosen in the Input menu; failures stay quiet, as they do at start-up. Readings after
// the gap start a new history, so that no average spans it, and a new phase record.
bool TMainForm::ReopenCapture() {
  OpenChosenInput();
  if (Capture.WaveIn && Capture.WaveIn->Opened) StartCapture(Capture);
  if (!Capture.WaveIn || !Capture.WaveIn->Recording) return false;
  ClearHistory(Averaging);
  if (Analysis) Analysis->CaptureRestarted();
  return true;
}

// The reference starts afresh with each opening: the samples before it do not follow.
void TMainForm::OpenChosenInput() {
  const InputMenu& chosen = *Menu.InputChoice;
  Capture.DeviceId = chosen.DeviceId();
  Capture.Channels = chosen.ReferenceHz() ? 2 : 1;
  if (const auto hz = chosen.ReferenceHz()) {
    Reference.emplace(*hz, chosen.Channel(), State.SampleRate);
  } else {
    Reference.reset();
  }
  OpenCapture(Capture, State.SampleRate, State.BufferBytes);
}

// A lost input is tried again, the chosen one and no other: a sound server that restarts brings
// the same sources back. While it is not on the list that is said once, without a box that would
// hold up the window, and the user may choose another in the Input menu.
bool TMainForm::ReopenLostCapture() {
  if (!Menu.InputChoice->StillThere()) {
    if (!std::exchange(ChosenInputMissing, true)) {
      Services.Log("tavric: the input " + Menu.InputChoice->ChosenInput().Name +
                   " is missing; it is tried again every 2 s (the Input menu chooses another)");
    }
    return false;
  }
  ChosenInputMissing = false;
  return ReopenCapture();
}

void TMainForm::PrescalerMenuClick() {
  Tavric::PrescalerMenuClick(Services.Boxes, State, Averaging, AppTitle);
}

void TMainForm::CalibrateMenuClick() {
  Tavric::CalibrateMenuClick(Services.Boxes, State, Averaging, AppTitle, Formats.DecimalSeparator);
}

void TMainForm::AverageOnMenuClick() {
  Menu.AverageOnMenu->setChecked(true);
  Averaging.AverageSpan = AveragingOn;
}

void TMainForm::AverageOffMenuClick() {
  Menu.AverageOffMenu->setChecked(true);
  Averaging.AverageSpan = AveragingOff;
}

void TMainForm::RecorderStartStopMenuClick() {
  ShowRecorder(Tavric::RecorderStartStopMenuClick(Recorder));
}

void TMainForm::RecorderIntervalClick(int32_t seconds) {
  ShowRecorder(Tavric::RecorderIntervalClick(Recorder, seconds));
}

void TMainForm::RecorderFileMenuClick() {
  ShowRecorder(Tavric::RecorderFileMenuClick(Recorder, Services.Boxes, SaveDialog));
}

void TMainForm::ShowRecorder(const RecorderOutcome& outcome) {
  const RecorderMenuState& menus = outcome.Menus;
  if (menus != RecorderItemsShown) {  // once a second it is the same: no work, no allocation
    Menu.RecorderStartStopMenu->setText(QString::fromUtf8(
        menus.StartStopCaption.data(), static_cast<qsizetype>(menus.StartStopCaption.size())));
    Menu.RecorderStartStopMenu->setEnabled(menus.StartStopEnabled);
    Menu.RecorderFileMenu->setEnabled(menus.FileEnabled);
    Menu.RecorderIntervalMenu->menuAction()->setEnabled(menus.IntervalEnabled);
    for (std::size_t i = 0; i < RecorderIntervals.size(); ++i) {
      if (RecorderIntervals[i].Seconds == menus.CheckedInterval)
        (Menu.*RecorderIntervalItems[i])->setChecked(true);
    }
    RecorderItemsShown = menus;
  }
  if (!outcome.Failure.empty()) {
    static_cast<void>(Services.Boxes.MessageDlg(outcome.Failure, MsgDlgType::mtError, MsgDlgButtons::mbOK));
  }
}

void TMainForm::ReferenceMenuClick() {
  InputMenu& input = *Menu.InputChoice;
  if (input.ReferenceHz()) {
    input.SetReference(std::nullopt);
    return;
  }
  // Unchecked until a frequency is given.
  input.ReferenceItem->setChecked(false);
  if (const auto hz = AskReferenceHz(Services.Boxes, AppTitle, input.LastReferenceHz(), State.SampleRate,
                                     Formats.DecimalSeparator))
    input.SetReference(hz);
}

void TMainForm::AnalysisMenuClick() {
  if (!Analysis) {
    Analysis = new TAnalysisForm(
        {Services.Boxes, Services.Clock, [this](int32_t level) { TriggerBar->setValue(level); },
         [this](const std::function<void()>& handler) { Guard(handler); }},
        this);
  }
  Analysis->show();
  Analysis->raise();
  Analysis->activateWindow();
}

void TMainForm::AboutMenuClick() {
  (void)Services.Boxes.MessageDlg(AboutText(), MsgDlgType::mtInformation, MsgDlgButtons::mbOK);
}

void TMainForm::HelpMenuClick() {
  if (HelpViewer == nullptr) HelpViewer = new THelpViewer(this);
  HelpViewer->ShowContents();
}

void TMainForm::ExitClick() {
  (void)Services.Boxes.MessageDlg(ExitText(), MsgDlgType::mtWarning, MsgDlgButtons::mbOK);
  close();
}

void TMainForm::FormClose() {
  if (SettingsWritable) SaveSettings(SettingsPath, State, TriggerBar->value(), Formats.DecimalSeparator);
  CloseRecorder(Recorder);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!Closed) {
    Closed = true;
    Guard([this] { FormClose(); });
    Input.StopWatching();
    ShutDownCapture(Capture);
    if (HelpViewer != nullptr) HelpViewer->close();
    // The Analysis window opens again with the next start when it was open at this close.
    const bool analysisOpen = Analysis && Analysis->isVisible();
    if (Analysis) Analysis->close();
    RememberAnalysisOpen(analysisOpen);
  }
  event->accept();
}

void TMainForm::changeEvent(QEvent* event) {
  // The system's regional settings changed: numbers, dates and times follow from the next use on.
  if (event->type() == QEvent::LocaleChange) Formats = ReadLocaleFormats(QLocale());
  QMainWindow::changeEvent(event);
}

void TMainForm::showEvent(QShowEvent* event) {
  if (!Centred) {
    Centred = true;
    if (QScreen* screen = this->screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    // Once the main window stands where it goes, the Analysis window finds its place beside it.
    if (LoadAnalysisPreferences().Open)
      QTimer::singleShot(0, this, [this] { Guard([this] { AnalysisMenuClick(); }); });
  }
  QMainWindow::showEvent(event);
}

}  // namespace Tavric
