#include "recorder/Recorder.h"

#include <QAction>

#include "measurement/ReadingFormat.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

void SetInterval(RecorderState& recorder, QAction* item, int32_t buffers) {
  item->setChecked(true);  // its radio group unchecks the others
  recorder.RecorderInterval = buffers;
}

void LineDue(RecorderState& recorder, std::string_view readingText, char unitPrefix,
             const LocaleFormats& formats, const RecorderClock& clock) {
  recorder.RecorderTimestamp = clock();
  recorder.RecorderTick = 0;
  WriteRecorderLine(recorder, readingText, unitPrefix, formats);
}

}  // namespace

QDateTime SystemClock() {
  return QDateTime::currentDateTime();
}

SaveDialogOptions RecorderSaveDialogOptions() {
  return {RecorderDefaultExt, RecorderFilter};
}

void InitRecorderMenus(const RecorderMenus& menus) {
  menus.StartStop->setText(StartCaption);
  menus.StartStop->setEnabled(false);
  menus.File->setEnabled(true);
  menus.Interval->setEnabled(true);
  menus.Interval1s->setChecked(true);
}

void RecorderFileMenuClick(RecorderState& recorder, const RecorderMenus& menus, Dialogs& dialogs,
                           const SaveDialogOptions& saveDialog) {
  std::string fileName = recorder.RecorderFile.Name();
  if (!dialogs.ExecuteSaveDialog(saveDialog, fileName)) return;
  if (FileExists(fileName) && dialogs.MessageDlg(OverwriteQuestionText, MsgDlgType::mtWarning,
                                                 MsgDlgButtons::mbYesNo) != ModalResult::mrYes) {
    return;
  }
  recorder.RecorderFile.Assign(fileName);
  menus.StartStop->setEnabled(true);
}

void RecorderStartStopMenuClick(RecorderState& recorder, const RecorderMenus& menus, Dialogs& dialogs) {
  if (recorder.RecorderActive) {
    recorder.RecorderActive = false;
    recorder.RecorderFile.Close();
    menus.StartStop->setText(StartCaption);
    menus.StartStop->setEnabled(false);
    menus.File->setEnabled(true);
    menus.Interval->setEnabled(true);
    return;
  }
  if (recorder.RecorderFile.OpenWrite(WriteMode::Truncate) != 0) {
    static_cast<void>(dialogs.MessageDlg(RecorderOpenFailedText, MsgDlgType::mtError, MsgDlgButtons::mbOK));
    return;
  }
  menus.StartStop->setText(StopCaption);
  menus.File->setEnabled(false);
  menus.Interval->setEnabled(false);
  recorder.RecorderFirst = true;
  recorder.RecorderActive = true;
}

void RecorderInterval1sClick(RecorderState& recorder, const RecorderMenus& menus) {
  SetInterval(recorder, menus.Interval1s, 1);
}
void RecorderInterval3sClick(RecorderState& recorder, const RecorderMenus& menus) {
  SetInterval(recorder, menus.Interval3s, 3);
}
void RecorderInterval10sClick(RecorderState& recorder, const RecorderMenus& menus) {
  SetInterval(recorder, menus.Interval10s, 10);
}
void RecorderInterval30sClick(RecorderState& recorder, const RecorderMenus& menus) {
  SetInterval(recorder, menus.Interval30s, 30);
}
void RecorderInterval1mClick(RecorderState& recorder, const RecorderMenus& menus) {
  SetInterval(recorder, menus.Interval1m, 60);
}

void RecorderStep(RecorderState& recorder, std::string_view readingText, char unitPrefix,
                  const LocaleFormats& formats, const RecorderClock& clock) {
  if (!recorder.RecorderActive) return;
  if (recorder.RecorderFirst) {
    LineDue(recorder, readingText, unitPrefix, formats, clock);
    recorder.RecorderFirst = false;
    return;
  }
  ++recorder.RecorderTick;
  if (recorder.RecorderTick >= recorder.RecorderInterval)
    LineDue(recorder, readingText, unitPrefix, formats, clock);
}

void WriteRecorderLine(RecorderState& recorder, std::string_view readingText, char unitPrefix,
                       const LocaleFormats& formats) {
  const double value = ReadingInHz(readingText, unitPrefix, formats.DecimalSeparator).value_or(-1.0);
  if (value < 0) return;
  std::string line = FormatDate(recorder.RecorderTimestamp, formats);
  line += '\t';
  line += FormatTime(recorder.RecorderTimestamp, formats);
  line += '\t';
  line += FormatGeneral(value, formats.DecimalSeparator);
  recorder.RecorderFile.WriteLine(line);  // a failed line is dropped; recording goes on
}

void CloseRecorder(RecorderState& recorder) {
  if (!recorder.RecorderActive) return;
  recorder.RecorderActive = false;
  recorder.RecorderFile.Close();
}

}  // namespace Tavric
