#pragma once

// The main window: the read-out, the trigger-level bar, the input-level gauge and the menu;
// start-up, the road of each captured buffer, and shut-down.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "capture/CaptureSetup.h"
#include "measurement/MeasurementState.h"
#include "measurement/ReadingFormat.h"
#include "platform/devices/InputChooser.h"
#include "platform/diagnostics/Diagnostics.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/locale/LocaleFormats.h"
#include "platform/wavein/WaveIn.h"
#include "recorder/Recorder.h"
#include "ui/BufferPoster.h"
#include "ui/ErrorBox.h"
#include "ui/InputWatch.h"
#include "ui/LocaleCalendar.h"
#include "ui/ReferenceChannel.h"

class QAction;
class QActionGroup;
class QGroupBox;
class QMenu;

namespace Tavric {

class TAnalysisForm;
class TGauge;
class TImage;
class THelpViewer;
class TScrollBar;
class InputMenu;
class RemoteLink;

// What the window works with that tests replace: the boxes, the error box, the sound input, the
// recorder's clock, the lines for the operator on stderr and the list of inputs (without one,
// the system's default alone).
struct MainFormServices {
  Dialogs& Boxes;
  ErrorReporter ShowError;
  WaveInApi& SoundInput;
  RecorderClock Clock = SystemClock;
  DiagnosticLog Log = WriteDiagnostic;
  InputChooser* Inputs = nullptr;
  RemoteLink* Remote = nullptr;  // with --scpi: gets each buffer's reading
};

// The menu bar and its items, named after their place.
struct MainMenuItems {
  QMenuBar* MainMenu = nullptr;
  QAction* PrescalerMenu = nullptr;
  QAction* CalibrateMenu = nullptr;
  QMenu* AverageMenu = nullptr;
  QAction* AverageOnMenu = nullptr;
  QAction* AverageOffMenu = nullptr;
  QMenu* RecorderMenu = nullptr;
  QAction* RecorderStartStopMenu = nullptr;
  QMenu* RecorderIntervalMenu = nullptr;
  QAction* RecorderInterval1s = nullptr;
  QAction* RecorderInterval3s = nullptr;
  QAction* RecorderInterval10s = nullptr;
  QAction* RecorderInterval30s = nullptr;
  QAction* RecorderInterval1m = nullptr;
  QAction* RecorderFileMenu = nullptr;
  QMenu* ToolsMenu = nullptr;  // Input and Analysis
  InputMenu* InputChoice = nullptr;
  QAction* AnalysisMenu = nullptr;
  QAction* AboutMenu = nullptr;
  QAction* HelpMenu = nullptr;
  QAction* Exit1 = nullptr;
};

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // Runs the start-up (FormCreate); show the window afterwards.
  explicit TMainForm(MainFormServices services, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The handler of MM_WIM_DATA from `device`: analyses the buffer when it is whole and hands
  // one back to the device. A buffer of a device closed since is late and left alone.
  void BufferFull(HWAVEIN device, const WAVEHDR* header);

  // Menu handlers.
  void PrescalerMenuClick();
  void CalibrateMenuClick();
  void AverageOnMenuClick();
  void AverageOffMenuClick();
  void RecorderStartStopMenuClick();
  // Every Interval item comes here with its seconds; the named handlers forward to it.
  void RecorderIntervalClick(int32_t seconds);
  void RecorderFileMenuClick();
  void ReferenceMenuClick();
  void AnalysisMenuClick();
  void AboutMenuClick();
  void HelpMenuClick();
  void ExitClick();

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void CreateMenu();
  void FormCreate();
  void FormClose();
  void ShowReading(const Reading& reading);
  // The digits cleared, "No input" said and the level bar at 0.
  void ShowNoInput();
  // Opens the input, the channel and the reference chosen in the Input menu.
  void OpenChosenInput();
  [[nodiscard]] bool ReopenCapture();
  void ShowReference();
  // Puts the recorder's items as it wants them and shows its error box, if it has one.
  void ShowRecorder(const RecorderOutcome& outcome);
  [[nodiscard]] bool ReopenLostCapture();
  bool ChosenInputMissing = false;  // said once while the chosen input is not on the list
  // The input or its channel changed: the capture is opened and started again on it.
  void InputChanged();

  // Connects a menu item to a handler that runs behind the error guard.
  void OnClick(QAction* action, void (TMainForm::*handler)());
  template <typename Handler>
  void Guard(Handler&& handler) {
    Guarded(Services.ShowError, std::forward<Handler>(handler));
  }

  friend class TMainFormPeer;  // the tests' view of the controls and the state

  // Controls, named after their place.
  MainMenuItems Menu;
  TImage* DisplayImage = nullptr;
  QGroupBox* TriggerBox = nullptr;
  TScrollBar* TriggerBar = nullptr;
  QGroupBox* LevelBox = nullptr;
  TGauge* LevelGauge = nullptr;
  THelpViewer* HelpViewer = nullptr;  // made on first use
  QPointer<TAnalysisForm> Analysis;   // while the Analysis window is open
  SaveDialogOptions SaveDialog;
  BufferPoster Poster{*this};                 // the capture's message target; outlives the capture
  CaptureOwner Capture;                       // holds WaveIn, empty until the capture is opened
  InputWatch Input;                           // notices a lost sound input and gets it back
  std::optional<ReferenceChannel> Reference;  // while the capture records a reference

  // The state the measurement and the recorder keep for the whole run.
  QString HelpFile;
  std::string SettingsPath;      // fixed at start-up
  bool SettingsWritable = true;  // false for a file start-up could not read: it is kept as it is
  MeasurementState State;
  AveragingState Averaging;
  RecorderState Recorder;
  LocaleFormats Formats;

  MainFormServices Services;
  LocaleCalendar RecorderDates{Formats, Services.Clock};
  std::optional<RecorderMenuState> RecorderItemsShown;
  SystemDefaultInput DefaultInputOnly;
  bool Closed = false;
  bool Centred = false;
};

}  // namespace Tavric
