/*
 * Binds references to the main window's private members so tests can read and change them. Each
 * field refers into the TMainForm given to the constructor, so a peer must not outlive that form.
 * The pointer members are references to the form's own pointers, so a widget the form later
 * creates or clears, such as HelpViewer or Analysis, shows through an existing peer.
 */
#pragma once

// The tests' view of the main window's controls and state, which the window keeps private.

#include "ui/MainUnit.h"

namespace Tavric {

class TMainFormPeer {
 public:
  explicit TMainFormPeer(TMainForm& form)
      : Menu(form.Menu),
        DisplayImage(form.DisplayImage),
        TriggerBox(form.TriggerBox),
        TriggerBar(form.TriggerBar),
        LevelBox(form.LevelBox),
        LevelGauge(form.LevelGauge),
        HelpViewer(form.HelpViewer),
        Analysis(form.Analysis),
        SaveDialog(form.SaveDialog),
        Capture(form.Capture),
        Input(form.Input),
        HelpFile(form.HelpFile),
        State(form.State),
        Averaging(form.Averaging),
        Recorder(form.Recorder),
        Formats(form.Formats) {}

  MainMenuItems& Menu;
  TImage*& DisplayImage;
  QGroupBox*& TriggerBox;
  TScrollBar*& TriggerBar;
  QGroupBox*& LevelBox;
  TGauge*& LevelGauge;
  THelpViewer*& HelpViewer;
  QPointer<TAnalysisForm>& Analysis;
  SaveDialogOptions& SaveDialog;
  CaptureOwner& Capture;
  InputWatch& Input;
  QString& HelpFile;
  MeasurementState& State;
  AveragingState& Averaging;
  RecorderState& Recorder;
  LocaleFormats& Formats;
};

}  // namespace Tavric
