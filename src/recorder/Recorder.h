#pragma once

// The data recorder: while it runs, one line "date TAB time TAB frequency in Hz" CR LF per
// RecorderInterval analysed buffers, the first for the buffer right after Start. Every line
// reaches the operating system as it is written, so a crash loses at most that line; a line
// that cannot be written whole stops the recording, and the file keeps its complete lines.
//
// The recorder knows no widgets: each action returns the menu state it wants and what the
// operator is to be told, and the window shows both.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dialogs/Dialogs.h"
#include "platform/textfile/TextFile.h"

namespace Tavric {

inline constexpr const char* RecorderDefaultExt = "DAT";
inline constexpr const char* RecorderFilter = "data files (*.dat)|*.DAT";
inline constexpr const char* OverwriteQuestionText = "file already exists, overwrite ?";
inline constexpr const char* RecorderOpenFailedText = "Failed to open file for recording";
inline constexpr const char* RecordingStoppedText = "Recording stopped: ";  // and the system's reason
inline constexpr std::string_view StartCaption = "Start";
inline constexpr std::string_view StopCaption = "Stop";

// The items of the Interval submenu, top to bottom; "1 sec." is checked at start-up.
struct RecorderIntervalItem {
  const char* Caption;
  int32_t Seconds;  // buffers between two lines
};
inline constexpr std::array<RecorderIntervalItem, 5> RecorderIntervals{{
    {"1 sec.", 1},
    {"3 sec.", 3},
    {"10 sec.", 10},
    {"30 sec.", 30},
    {"1 min.", 60},
}};

using RecorderTime = std::chrono::system_clock::time_point;

// Where a line's moment comes from and how it is written: the window gives the system clock
// and the locale's date and time formats, tests give their own.
class RecorderCalendar {
 public:
  virtual ~RecorderCalendar() = default;
  [[nodiscard]] virtual RecorderTime Now() const = 0;
  // Appends the moment's date in the short date format, a TAB and its time in the long time format.
  virtual void AppendDateAndTime(RecorderTime moment, std::string& line) const = 0;
};

struct RecorderState {
  bool RecorderActive = false;     // lines are being written; the display shows "Recording"
  bool RecorderFirst = false;      // the next analysed buffer writes a line at once
  bool FileChosen = false;         // File chose a name since start-up or the last Stop: Start is enabled
  int32_t RecorderInterval = 1;    // buffers (seconds) between two lines
  int32_t RecorderTick = 0;        // buffers since the latest line
  RecorderTime RecorderTimestamp;  // when the latest line became due
  TextFile RecorderFile;           // bound by File, created by Start, closed by Stop or at exit
};

// The recorder's menu items as it wants them.
struct RecorderMenuState {
  std::string_view StartStopCaption;
  bool StartStopEnabled = false;
  bool FileEnabled = false;
  bool IntervalEnabled = false;
  int32_t CheckedInterval = 0;  // the Seconds of the checked Interval item
  bool operator==(const RecorderMenuState&) const = default;
};

// What an action of the recorder leaves for the window to show.
struct RecorderOutcome {
  RecorderMenuState Menus;
  std::string Failure;  // the text of the error box to show; empty when there is nothing to tell
};

[[nodiscard]] RecorderMenuState RecorderMenus(const RecorderState& recorder);

// The data-file chooser's settings, set at start-up.
[[nodiscard]] SaveDialogOptions RecorderSaveDialogOptions();

[[nodiscard]] RecorderOutcome RecorderFileMenuClick(RecorderState& recorder, Dialogs& dialogs,
                                                    const SaveDialogOptions& saveDialog);
[[nodiscard]] RecorderOutcome RecorderStartStopMenuClick(RecorderState& recorder);
// Every item of the Interval submenu; `seconds` is the item's own from RecorderIntervals.
[[nodiscard]] RecorderOutcome RecorderIntervalClick(RecorderState& recorder, int32_t seconds);

// Once per analysed buffer, after the reading is drawn. `unitPrefix` is ' ', 'k' or 'M'.
[[nodiscard]] RecorderOutcome RecorderStep(RecorderState& recorder, std::string_view readingText,
                                           char unitPrefix, char decimalSeparator,
                                           const RecorderCalendar& calendar);

// The reading turned back into Hz; no line for a text that does not convert or a negative value.
// 0, or the error number of a line that could not be written.
[[nodiscard]] int WriteRecorderLine(RecorderState& recorder, std::string_view readingText, char unitPrefix,
                                    char decimalSeparator, const RecorderCalendar& calendar);

// At the end of the program: closes the data file of an active recorder.
void CloseRecorder(RecorderState& recorder);

}  // namespace Tavric
