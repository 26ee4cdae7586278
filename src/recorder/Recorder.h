#pragma once

// The data recorder: while it runs, one line "date TAB time TAB frequency in Hz" CR LF per
// RecorderInterval analysed buffers, the first for the buffer right after Start. Every line
// reaches the operating system as it is written, so a crash loses at most that line.

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dialogs/Dialogs.h"
#include "platform/locale/LocaleFormats.h"
#include "platform/textfile/TextFile.h"

class QAction;

namespace Tavric {

inline constexpr const char* RecorderDefaultExt = "DAT";
inline constexpr const char* RecorderFilter = "data files (*.dat)|*.DAT";
inline constexpr const char* OverwriteQuestionText = "file already exists, overwrite ?";
inline constexpr const char* RecorderOpenFailedText = "Failed to open file for recording";
inline constexpr const char* StartCaption = "Start";
inline constexpr const char* StopCaption = "Stop";

struct RecorderState {
  bool RecorderActive = false;   // lines are being written; the display shows "Recording"
  bool RecorderFirst = false;    // the next analysed buffer writes a line at once
  int32_t RecorderInterval = 1;  // buffers (seconds) between two lines
  int32_t RecorderTick = 0;      // buffers since the latest line
  QDateTime RecorderTimestamp;   // when the latest line became due
  TextFile RecorderFile;         // bound by File, created by Start, closed by Stop or at exit
};

// The recorder's menu items; the window owns them.
struct RecorderMenus {
  QAction* StartStop = nullptr;
  QAction* Interval = nullptr;  // the Interval submenu's menuAction()
  QAction* File = nullptr;
  QAction* Interval1s = nullptr;
  QAction* Interval3s = nullptr;
  QAction* Interval10s = nullptr;
  QAction* Interval30s = nullptr;
  QAction* Interval1m = nullptr;
};

// The current local date and time; tests give their own.
using RecorderClock = std::function<QDateTime()>;
[[nodiscard]] QDateTime SystemClock();

// The data-file chooser's settings, set at start-up.
[[nodiscard]] SaveDialogOptions RecorderSaveDialogOptions();

// The items as start-up leaves them: "Start" disabled, File and Interval enabled, "1 sec." checked.
void InitRecorderMenus(const RecorderMenus& menus);

void RecorderFileMenuClick(RecorderState& recorder, const RecorderMenus& menus, Dialogs& dialogs,
                           const SaveDialogOptions& saveDialog);
void RecorderStartStopMenuClick(RecorderState& recorder, const RecorderMenus& menus, Dialogs& dialogs);

void RecorderInterval1sClick(RecorderState& recorder, const RecorderMenus& menus);
void RecorderInterval3sClick(RecorderState& recorder, const RecorderMenus& menus);
void RecorderInterval10sClick(RecorderState& recorder, const RecorderMenus& menus);
void RecorderInterval30sClick(RecorderState& recorder, const RecorderMenus& menus);
void RecorderInterval1mClick(RecorderState& recorder, const RecorderMenus& menus);

// Once per analysed buffer, after the reading is drawn. `unitPrefix` is ' ', 'k' or 'M'.
void RecorderStep(RecorderState& recorder, std::string_view readingText, char unitPrefix,
                  const LocaleFormats& formats, const RecorderClock& clock);

// The reading turned back into Hz; no line for a text that does not convert or a negative value.
void WriteRecorderLine(RecorderState& recorder, std::string_view readingText, char unitPrefix,
                       const LocaleFormats& formats);

// At the end of the program: closes the data file of an active recorder.
void CloseRecorder(RecorderState& recorder);

}  // namespace Tavric
