/*
 * Runs the data recorder as a small state machine over RecorderState. The File click binds a name,
 * Start opens the file truncated and arms an immediate first line. RecorderStep counts analysed
 * buffers and writes a line once RecorderInterval of them have passed, and Stop or a failed write
 * closes the file. Every action returns RecorderMenus' view of the new state plus an optional
 * failure text, so the window only applies what it gets back.
 */
#include "recorder/Recorder.h"

#include <system_error>

#include "measurement/ReadingFormat.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

// The usual result of an action that has nothing to tell the operator.
RecorderOutcome Done(const RecorderState& recorder) {
  return {RecorderMenus(recorder), {}};
}

// Stop's steps: the file is closed (its result dropped) and Start waits for a new choice.
void Stop(RecorderState& recorder) {
  recorder.RecorderActive = false;
  static_cast<void>(recorder.RecorderFile.Close());
  recorder.FileChosen = false;
}

RecorderOutcome LineDue(RecorderState& recorder, std::string_view readingText, char unitPrefix,
                        char decimalSeparator, const RecorderCalendar& calendar) {
  // The timestamp and tick are reset before the write, so a buffer whose reading gives no line
  // still restarts the count.
  recorder.RecorderTimestamp = calendar.Now();
  recorder.RecorderTick = 0;
  const int result = WriteRecorderLine(recorder, readingText, unitPrefix, decimalSeparator, calendar);
  if (result == 0) return Done(recorder);
  // The file keeps its whole lines; the operator learns why the recording ended.
  Stop(recorder);
  // result is an error number from the file write, turned into the system's text after
  // RecordingStoppedText.
  return {RecorderMenus(recorder), RecordingStoppedText + std::generic_category().message(result)};
}

}  // namespace

RecorderMenuState RecorderMenus(const RecorderState& recorder) {
  // While recording, only the start/stop item (captioned Stop) is enabled; File and Interval are
  // disabled.
  if (recorder.RecorderActive) return {StopCaption, true, false, false, recorder.RecorderInterval};
  return {StartCaption, recorder.FileChosen, true, true, recorder.RecorderInterval};
}

SaveDialogOptions RecorderSaveDialogOptions() {
  return {RecorderDefaultExt, RecorderFilter};
}

RecorderOutcome RecorderFileMenuClick(RecorderState& recorder, Dialogs& dialogs,
                                      const SaveDialogOptions& saveDialog) {
  std::string fileName = recorder.RecorderFile.Name();
  // The dialog starts from the bound name. Cancelling, or declining to overwrite, leaves the
  // binding and FileChosen as they were.
  if (!dialogs.ExecuteSaveDialog(saveDialog, fileName)) return Done(recorder);
  if (FileExists(fileName) && dialogs.MessageDlg(OverwriteQuestionText, MsgDlgType::mtWarning,
                                                 MsgDlgButtons::mbYesNo) != ModalResult::mrYes) {
    return Done(recorder);
  }
  recorder.RecorderFile.Assign(fileName);
  recorder.FileChosen = true;
  return Done(recorder);
}

RecorderOutcome RecorderStartStopMenuClick(RecorderState& recorder) {
  if (recorder.RecorderActive) {
    Stop(recorder);
    return Done(recorder);
  }
  // A failed open reports RecorderOpenFailedText and leaves the recorder idle with FileChosen
  // still set, so Start can be tried again.
  if (recorder.RecorderFile.OpenWrite(WriteMode::Truncate) != 0)
    return {RecorderMenus(recorder), RecorderOpenFailedText};
  recorder.RecorderFirst = true;
  recorder.RecorderActive = true;
  return Done(recorder);
}

RecorderOutcome RecorderIntervalClick(RecorderState& recorder, int32_t seconds) {
  recorder.RecorderInterval = seconds;
  return Done(recorder);
}

RecorderOutcome RecorderStep(RecorderState& recorder, std::string_view readingText, char unitPrefix,
                             char decimalSeparator, const RecorderCalendar& calendar) {
  if (!recorder.RecorderActive) return Done(recorder);
  if (recorder.RecorderFirst) {
    RecorderOutcome outcome = LineDue(recorder, readingText, unitPrefix, decimalSeparator, calendar);
    // Cleared after the call; if the write failed, the recorder has already stopped.
    recorder.RecorderFirst = false;
    return outcome;
  }
  ++recorder.RecorderTick;
  // Trace with interval 3: the first line leaves tick at 0, the next buffers raise it to 1, 2 and
  // 3, and the third buffer writes the next line. Using >= also fires when the tick already
  // exceeds a newly lowered interval.
  if (recorder.RecorderTick >= recorder.RecorderInterval) {
    return LineDue(recorder, readingText, unitPrefix, decimalSeparator, calendar);
  }
  return Done(recorder);
}

int WriteRecorderLine(RecorderState& recorder, std::string_view readingText, char unitPrefix,
                      char decimalSeparator, const RecorderCalendar& calendar) {
  const double value = ReadingInHz(readingText, unitPrefix, decimalSeparator).value_or(-1.0);
  // An unconvertible text or a negative reading returns 0, so it writes nothing but does not stop
  // the recording.
  if (value < 0) return 0;
  std::string line;
  calendar.AppendDateAndTime(recorder.RecorderTimestamp, line);
  line += '\t';
  line += FormatGeneral(value, decimalSeparator);
  return recorder.RecorderFile.WriteLine(line);
}

void CloseRecorder(RecorderState& recorder) {
  // Unlike Stop, this leaves FileChosen as it is.
  if (!recorder.RecorderActive) return;
  recorder.RecorderActive = false;
  static_cast<void>(recorder.RecorderFile.Close());
}

}  // namespace Tavric
