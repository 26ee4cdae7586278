#include "recorder/Recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/dialogs/ScriptedDialogs.h"
#include "support/ChildProcess.h"
#include "support/FileContent.h"
#include "support/TempDir.h"

namespace Tavric {

void PrintTo(const RecorderMenuState& s, std::ostream* out) {
  *out << '"' << s.StartStopCaption << "\" StartStop " << s.StartStopEnabled << " File " << s.FileEnabled
       << " Interval " << s.IntervalEnabled << " checked " << s.CheckedInterval;
}

namespace {

// The file's lines; each must end with CR LF.
std::vector<std::string> LinesOf(const std::string& path) {
  const std::string content = ReadWholeFile(path);
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = content.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    lines.push_back(content.substr(begin, end - begin));
  }
  EXPECT_EQ(begin, content.size()) << "incomplete last line in " << testing::PrintToString(content);
  return lines;
}

const RecorderMenuState AfterStartUp{"Start", false, true, true, 1};
const RecorderMenuState Ready{"Start", true, true, true, 1};
const RecorderMenuState Recording{"Stop", true, false, false, 1};

// Moments count the analysed buffers, one second each; a line writes them as "D<n>" TAB "T<n>".
class BufferCalendar final : public RecorderCalendar {
 public:
  explicit BufferCalendar(const int& buffer) : Buffer(buffer) {}
  [[nodiscard]] RecorderTime Now() const override { return RecorderTime(std::chrono::seconds(Buffer)); }
  void AppendDateAndTime(RecorderTime moment, std::string& line) const override {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
    line += "D" + std::to_string(seconds) + "\tT" + std::to_string(seconds);
  }

 private:
  const int& Buffer;
};

class RecorderTest : public testing::Test {
 protected:
  std::string Path(const char* name) const { return Dir.FilePath(name); }

  // `overwrite` answers the question an existing file brings.
  RecorderOutcome ChooseFile(const std::string& path, std::optional<ModalResult> overwrite = std::nullopt) {
    Dialogs.AnswerSave(path);
    if (overwrite) Dialogs.AnswerMessage(*overwrite);
    return RecorderFileMenuClick(Recorder, Dialogs, RecorderSaveDialogOptions());
  }

  RecorderOutcome StartStop() { return RecorderStartStopMenuClick(Recorder); }

  RecorderOutcome Step(std::string_view text, char unitPrefix = ' ', char separator = '.') {
    ++Buffer;
    return RecorderStep(Recorder, text, unitPrefix, separator, Calendar);
  }

  RecorderState Recorder;
  ScriptedDialogs Dialogs;
  int Buffer = 0;
  BufferCalendar Calendar{Buffer};
  TempDir Dir;
};

TEST_F(RecorderTest, MenuStatesThroughFileStartStopAndFileAgain) {
  EXPECT_EQ(RecorderMenus(Recorder), AfterStartUp);

  Dialogs.AnswerSave(std::nullopt);
  EXPECT_EQ(RecorderFileMenuClick(Recorder, Dialogs, RecorderSaveDialogOptions()).Menus, AfterStartUp);
  ASSERT_EQ(Dialogs.Saves.size(), 1u);
  EXPECT_EQ(Dialogs.Saves[0].DefaultExt, "DAT");
  EXPECT_EQ(Dialogs.Saves[0].Filter, "data files (*.dat)|*.DAT");

  EXPECT_EQ(ChooseFile(Path("run")).Menus, Ready);  // typed without extension
  EXPECT_EQ(Recorder.RecorderFile.Name(), Path("run.DAT"));
  EXPECT_FALSE(std::filesystem::exists(Path("run.DAT")));  // created only by Start

  const RecorderOutcome started = StartStop();
  EXPECT_EQ(started.Menus, Recording);
  EXPECT_EQ(started.Failure, "");
  EXPECT_TRUE(Recorder.RecorderActive);
  EXPECT_EQ(Step("500").Menus, Recording);
  EXPECT_EQ(StartStop().Menus, AfterStartUp);  // Start needs a new choice
  EXPECT_FALSE(Recorder.RecorderActive);
  EXPECT_EQ(LinesOf(Path("run.DAT")).size(), 1u);

  // The same file again: the question, answered No, leaves Start disabled ...
  EXPECT_EQ(ChooseFile(Path("run.DAT"), ModalResult::mrNo).Menus, AfterStartUp);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "file already exists, overwrite ?");
  EXPECT_EQ(Dialogs.Messages[0].Type, MsgDlgType::mtWarning);
  EXPECT_EQ(Dialogs.Messages[0].Buttons, MsgDlgButtons::mbYesNo);

  // ... answered Yes, enables it, and Start truncates the file.
  EXPECT_EQ(ChooseFile(Path("run.DAT"), ModalResult::mrYes).Menus, Ready);
  EXPECT_EQ(StartStop().Menus, Recording);
  EXPECT_EQ(ReadWholeFile(Path("run.DAT")), "");

  // While ready, a No to another existing file keeps the earlier choice and Start enabled.
  EXPECT_EQ(StartStop().Menus, AfterStartUp);
  std::ofstream(Path("other.DAT")) << "keep";
  EXPECT_EQ(ChooseFile(Path("run.DAT"), ModalResult::mrYes).Menus, Ready);
  EXPECT_EQ(ChooseFile(Path("other.DAT"), ModalResult::mrNo).Menus, Ready);
  EXPECT_EQ(Recorder.RecorderFile.Name(), Path("run.DAT"));
  EXPECT_EQ(ReadWholeFile(Path("other.DAT")), "keep");
  EXPECT_EQ(Dialogs.PendingAnswers(), 0u);
}

// A FIFO (with or without a reader, or behind a link) or a device is refused at once like any
// file that cannot be created: waiting in open(2) would freeze the window for good.
TEST_F(RecorderTest, AFileThatCannotBeCreatedOrIsNoRegularFileLeavesTheRecorderStopped) {
  std::ofstream(Path("plain")) << "x";
  ASSERT_EQ(mkfifo(Path("fifo.DAT").c_str(), 0666), 0);
  std::filesystem::create_symlink(Path("fifo.DAT"), Path("link.DAT"));
  std::filesystem::create_symlink("/dev/null", Path("null.DAT"));
  for (const std::string& path : {Path("missing/run.DAT"), Path("plain/run.DAT"), Path("fifo.DAT"),
                                  Path("link.DAT"), Path("null.DAT")}) {
    SCOPED_TRACE(path);
    ChooseFile(path, std::filesystem::exists(path) ? std::optional(ModalResult::mrYes) : std::nullopt);
    const int code = RunInChild([&] {
      const RecorderOutcome outcome = StartStop();
      if (outcome.Failure != "Failed to open file for recording") return 1;
      if (outcome.Menus != Ready || Recorder.RecorderActive) return 2;
      return Step("500").Failure.empty() ? 0 : 3;  // no file, no line, no failure
    });
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(std::filesystem::status(Path("fifo.DAT")).type(), std::filesystem::file_type::fifo);
  EXPECT_EQ(Dialogs.PendingAnswers(), 0u);
}

TEST_F(RecorderTest, EveryIntervalItemSetsItsIntervalAndIsChecked) {
  for (const RecorderIntervalItem& item : RecorderIntervals) {
    const RecorderOutcome outcome = RecorderIntervalClick(Recorder, item.Seconds);
    EXPECT_EQ(Recorder.RecorderInterval, item.Seconds) << item.Caption;
    EXPECT_EQ(outcome.Menus.CheckedInterval, item.Seconds) << item.Caption;
  }
  EXPECT_EQ(RecorderIntervals.front().Seconds, RecorderState().RecorderInterval);  // "1 sec." at start-up
}

TEST_F(RecorderTest, LinesComeFromTheFirstBufferThenEveryIntervalBuffers) {
  for (const int interval : {1, 3, 10, 60}) {
    SCOPED_TRACE(interval);
    const std::string path = Path("pace") + std::to_string(interval) + ".DAT";
    static_cast<void>(RecorderIntervalClick(Recorder, interval));
    ChooseFile(path);
    Buffer = 0;
    StartStop();
    for (int i = 0; i < 70; ++i) Step("500");
    StartStop();
    // Lines from buffers 1, 1 + interval, 1 + 2 x interval ... of the 70 after Start.
    std::vector<std::string> expected;
    for (int buffer = 1; buffer <= 70; buffer += interval) {
      expected.push_back("D" + std::to_string(buffer) + "\tT" + std::to_string(buffer) + "\t500");
    }
    EXPECT_EQ(LinesOf(path), expected);
  }
  EXPECT_EQ(Dialogs.PendingAnswers(), 0u);
}

TEST_F(RecorderTest, TheReadingIsWrittenBackInHz) {
  const struct {
    const char* Text;
    char Prefix;
    char Separator;
    const char* Frequency;  // nullptr: no line
  } cases[] = {
      {"500", ' ', '.', "500"},           {"0", ' ', '.', "0"},
      {"1.5", ' ', '.', "1.5"},           {"12.3456", 'k', '.', "12345.6"},
      {"10.00001", 'M', '.', "10000010"}, {"1,5", ' ', '.', nullptr},  // not the locale's separator
      {"-5", ' ', '.', nullptr},          {"", ' ', '.', nullptr},
      {"1,5", ' ', ',', "1,5"},           {"12,3456", 'k', ',', "12345,6"},
      {"2,5", 'M', ',', "2500000"},       {"1.5", ' ', ',', nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.Text << "\" " << c.Prefix << " " << c.Separator);
    const bool again = std::filesystem::exists(Path("line.DAT"));
    ChooseFile(Path("line.DAT"), again ? std::optional(ModalResult::mrYes) : std::nullopt);
    Buffer = 0;
    StartStop();
    EXPECT_EQ(Step(c.Text, c.Prefix, c.Separator).Failure, "");
    StartStop();
    const std::vector<std::string> lines = LinesOf(Path("line.DAT"));
    if (c.Frequency == nullptr) {
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{std::string("D1\tT1\t") + c.Frequency});
    }
  }
}

TEST_F(RecorderTest, ALineThatIsNotWrittenStillRestartsTheCount) {
  static_cast<void>(RecorderIntervalClick(Recorder, 3));
  ChooseFile(Path("gap.DAT"));
  StartStop();
  for (const char* text : {"1", "2", "3", "-4", "5", "6", "7"}) Step(text);
  StartStop();
  const std::vector<std::string> lines = LinesOf(Path("gap.DAT"));
  ASSERT_EQ(lines.size(), 2u);  // buffer 4 wrote nothing; the next line is buffer 7's
  EXPECT_TRUE(lines[0].ends_with("\t1"));
  EXPECT_TRUE(lines[1].ends_with("\t7"));
}

// A full disk (a real one: a tmpfs of one page) stops the recording as Stop would and says why;
// the file keeps only whole lines.
TEST_F(RecorderTest, AFullDiskStopsTheRecordingAndTheFileEndsWithAWholeLine) {
  FullDisk disk;
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  ChooseFile(disk.FilePath("full.DAT"));
  ASSERT_EQ(StartStop().Failure, "");
  RecorderOutcome outcome;
  int lines = 0;
  while (Recorder.RecorderActive && lines < 10000) {
    outcome = Step("1000");
    if (outcome.Failure.empty()) ++lines;
  }
  EXPECT_EQ(outcome.Failure, "Recording stopped: No space left on device");
  EXPECT_EQ(outcome.Menus, AfterStartUp);
  EXPECT_FALSE(Recorder.RecorderFile.IsOpen());
  EXPECT_EQ(LinesOf(disk.FilePath("full.DAT")).size(), static_cast<std::size_t>(lines));
  EXPECT_GT(lines, 100);
  EXPECT_EQ(Step("1000").Failure, "");  // stopped: nothing more to write, nothing more to say
}

TEST_F(RecorderTest, CloseAtExitClosesAnActiveRecorder) {
  CloseRecorder(Recorder);  // not recording: nothing to do
  ChooseFile(Path("exit.DAT"));
  StartStop();
  Step("500");
  Step("600");
  CloseRecorder(Recorder);
  EXPECT_FALSE(Recorder.RecorderActive);
  EXPECT_FALSE(Recorder.RecorderFile.IsOpen());
  EXPECT_EQ(LinesOf(Path("exit.DAT")).size(), 2u);
}

// A recorder killed with SIGKILL keeps every line it wrote: nothing waits in a buffer.
TEST_F(RecorderTest, KilledRecorderKeepsEveryLineWritten) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  ChooseFile(Path("kill.DAT"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    StartStop();
    for (int i = 0;; ++i) {
      Step(std::to_string(i));
      if (i == 50) static_cast<void>(write(ready[1], "x", 1));
      usleep(1000);
    }
  }
  close(ready[1]);
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::string content = ReadWholeFile(Path("kill.DAT"));
  const std::string complete = content.substr(0, content.rfind("\r\n") + 2);
  std::istringstream lines(complete);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(line.ends_with("\t" + std::to_string(count) + "\r")) << line;
    ++count;
  }
  EXPECT_GE(count, 51);  // every line up to the one before the signal to kill
}

}  // namespace
}  // namespace Tavric
