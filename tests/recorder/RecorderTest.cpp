#include "recorder/Recorder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTemporaryDir>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/dialogs/ScriptedDialogs.h"
#include "support/FileContent.h"

namespace Tavric {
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

struct MenuState {
  QString Caption;
  bool StartStop;
  bool File;
  bool Interval;
  bool operator==(const MenuState&) const = default;
};

void PrintTo(const MenuState& s, std::ostream* out) {
  *out << '"' << s.Caption.toStdString() << "\" StartStop " << s.StartStop << " File " << s.File
       << " Interval " << s.Interval;
}

const MenuState AfterStartUp{"Start", false, true, true};
const MenuState Ready{"Start", true, true, true};
const MenuState Recording{"Stop", true, false, false};

// 14 December 2026, 13:05:00 local, plus one second per analysed buffer.
const QDateTime Base(QDate(2026, 12, 14), QTime(13, 5, 0));

class RecorderTest : public testing::Test {
 protected:
  RecorderTest() {
    Menus.StartStop = RecorderMenu.addAction("Start");
    QMenu* interval = RecorderMenu.addMenu("Interval");
    Menus.Interval = interval->menuAction();
    Menus.File = RecorderMenu.addAction("File");
    auto* group = new QActionGroup(&RecorderMenu);
    for (QAction** item :
         {&Menus.Interval1s, &Menus.Interval3s, &Menus.Interval10s, &Menus.Interval30s, &Menus.Interval1m}) {
      *item = interval->addAction("");
      (*item)->setCheckable(true);
      group->addAction(*item);
    }
    InitRecorderMenus(Menus);
  }

  std::string Path(const char* name) const { return Dir.filePath(name).toStdString(); }

  MenuState Items() const {
    return {Menus.StartStop->text(), Menus.StartStop->isEnabled(), Menus.File->isEnabled(),
            Menus.Interval->isEnabled()};
  }

  // `overwrite` answers the question an existing file brings.
  void ChooseFile(const std::string& path, std::optional<ModalResult> overwrite = std::nullopt) {
    Dialogs.AnswerSave(path);
    if (overwrite) Dialogs.AnswerMessage(*overwrite);
    RecorderFileMenuClick(Recorder, Menus, Dialogs, RecorderSaveDialogOptions());
  }

  void StartStop() { RecorderStartStopMenuClick(Recorder, Menus, Dialogs); }

  void Step(std::string_view text, char unitPrefix = ' ') {
    ++Buffer;
    RecorderStep(Recorder, text, unitPrefix, Formats, [this] { return Base.addSecs(Buffer); });
  }

  QMenu RecorderMenu;
  RecorderMenus Menus;
  RecorderState Recorder;
  ScriptedDialogs Dialogs;
  LocaleFormats Formats = ReadLocaleFormats(QLocale("en_US"));
  int Buffer = 0;
  QTemporaryDir Dir;
};

TEST_F(RecorderTest, MenuStatesThroughFileStartStopAndFileAgain) {
  EXPECT_EQ(Items(), AfterStartUp);
  EXPECT_TRUE(Menus.Interval1s->isChecked());

  Dialogs.AnswerSave(std::nullopt);
  RecorderFileMenuClick(Recorder, Menus, Dialogs, RecorderSaveDialogOptions());
  EXPECT_EQ(Items(), AfterStartUp);
  ASSERT_EQ(Dialogs.Saves.size(), 1u);
  EXPECT_EQ(Dialogs.Saves[0].DefaultExt, "DAT");
  EXPECT_EQ(Dialogs.Saves[0].Filter, "data files (*.dat)|*.DAT");

  ChooseFile(Path("run"));  // typed without extension
  EXPECT_EQ(Recorder.RecorderFile.Name(), Path("run.DAT"));
  EXPECT_EQ(Items(), Ready);
  EXPECT_FALSE(QFile::exists(Dir.filePath("run.DAT")));  // created only by Start

  StartStop();
  EXPECT_EQ(Items(), Recording);
  EXPECT_TRUE(Recorder.RecorderActive);
  Step("500");
  StartStop();
  EXPECT_FALSE(Recorder.RecorderActive);
  EXPECT_EQ(Items(), AfterStartUp);  // Start needs a new choice
  EXPECT_EQ(LinesOf(Path("run.DAT")).size(), 1u);

  // The same file again: the question, answered No, leaves Start disabled ...
  ChooseFile(Path("run.DAT"), ModalResult::mrNo);
  EXPECT_EQ(Items(), AfterStartUp);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, "file already exists, overwrite ?");
  EXPECT_EQ(Dialogs.Messages[0].Type, MsgDlgType::mtWarning);
  EXPECT_EQ(Dialogs.Messages[0].Buttons, MsgDlgButtons::mbYesNo);

  // ... answered Yes, enables it, and Start truncates the file.
  ChooseFile(Path("run.DAT"), ModalResult::mrYes);
  EXPECT_EQ(Items(), Ready);
  StartStop();
  EXPECT_EQ(ReadWholeFile(Path("run.DAT")), "");

  // While ready, a No to another existing file keeps the earlier choice and Start enabled.
  StartStop();
  std::ofstream(Path("other.DAT")) << "keep";
  ChooseFile(Path("run.DAT"), ModalResult::mrYes);
  ChooseFile(Path("other.DAT"), ModalResult::mrNo);
  EXPECT_EQ(Items(), Ready);
  EXPECT_EQ(Recorder.RecorderFile.Name(), Path("run.DAT"));
  EXPECT_EQ(ReadWholeFile(Path("other.DAT")), "keep");
  EXPECT_EQ(Dialogs.PendingAnswers(), 0u);
}

TEST_F(RecorderTest, FileThatCannotBeCreatedLeavesRecorderStopped) {
  std::ofstream(Path("plain")) << "x";
  for (const std::string& path : {Path("missing/run.DAT"), Path("plain/run.DAT")}) {
    SCOPED_TRACE(path);
    Dialogs.Messages.clear();
    ChooseFile(path);
    Dialogs.AnswerMessage(ModalResult::mrOk);
    StartStop();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0].Text, "Failed to open file for recording");
    EXPECT_EQ(Dialogs.Messages[0].Type, MsgDlgType::mtError);
    EXPECT_EQ(Dialogs.Messages[0].Buttons, MsgDlgButtons::mbOK);
    EXPECT_FALSE(Recorder.RecorderActive);
    EXPECT_EQ(Items(), Ready);
    Step("500");  // no file, no line, no failure
  }
}

TEST_F(RecorderTest, IntervalItemsCheckThemselvesAndSetTheInterval) {
  const struct {
    void (*Click)(RecorderState&, const RecorderMenus&);
    QAction* RecorderMenus::*Item;
    int32_t Buffers;
  } cases[] = {
      {RecorderInterval3sClick, &RecorderMenus::Interval3s, 3},
      {RecorderInterval10sClick, &RecorderMenus::Interval10s, 10},
      {RecorderInterval30sClick, &RecorderMenus::Interval30s, 30},
      {RecorderInterval1mClick, &RecorderMenus::Interval1m, 60},
      {RecorderInterval1sClick, &RecorderMenus::Interval1s, 1},
  };
  for (const auto& c : cases) {
    c.Click(Recorder, Menus);
    EXPECT_EQ(Recorder.RecorderInterval, c.Buffers);
    for (QAction* item :
         {Menus.Interval1s, Menus.Interval3s, Menus.Interval10s, Menus.Interval30s, Menus.Interval1m}) {
      EXPECT_EQ(item->isChecked(), item == Menus.*c.Item) << c.Buffers;
    }
  }
}

TEST_F(RecorderTest, LinesComeFromTheFirstBufferThenEveryIntervalBuffers) {
  const struct {
    void (*Click)(RecorderState&, const RecorderMenus&);
    int Interval;
  } cases[] = {
      {RecorderInterval1sClick, 1},
      {RecorderInterval3sClick, 3},
      {RecorderInterval10sClick, 10},
      {RecorderInterval1mClick, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Interval);
    const std::string path = Path("pace") + std::to_string(c.Interval) + ".DAT";
    c.Click(Recorder, Menus);
    ChooseFile(path);
    Buffer = 0;
    StartStop();
    for (int i = 0; i < 70; ++i) Step("500");
    StartStop();
    // Lines from buffers 1, 1 + interval, 1 + 2 x interval ... of the 70 after Start.
    std::vector<std::string> expected;
    for (int buffer = 1; buffer <= 70; buffer += c.Interval) {
      expected.push_back("12/14/26\t" + FormatTime(Base.addSecs(buffer), Formats) + "\t500");
    }
    EXPECT_EQ(LinesOf(path), expected);
  }
  EXPECT_EQ(Dialogs.PendingAnswers(), 0u);
}

TEST_F(RecorderTest, LineFieldsPerLocale) {
  const struct {
    const char* Locale;
    const char* Text;
    char Prefix;
    const char* Line;  // nullptr: no line
  } cases[] = {
      {"en_US", "500", ' ', "12/14/26\t1:05:01 PM\t500"},
      {"en_US", "0", ' ', "12/14/26\t1:05:01 PM\t0"},
      {"en_US", "1.5", ' ', "12/14/26\t1:05:01 PM\t1.5"},
      {"en_US", "12.3456", 'k', "12/14/26\t1:05:01 PM\t12345.6"},
      {"en_US", "10.00001", 'M', "12/14/26\t1:05:01 PM\t10000010"},
      {"en_US", "1,5", ' ', nullptr},  // not the locale's separator
      {"en_US", "-5", ' ', nullptr},
      {"en_US", "", ' ', nullptr},
      {"de_DE", "1,5", ' ', "14.12.26\t13:05:01\t1,5"},
      {"de_DE", "12,3456", 'k', "14.12.26\t13:05:01\t12345,6"},
      {"de_DE", "2,5", 'M', "14.12.26\t13:05:01\t2500000"},
      {"de_DE", "1.5", ' ', nullptr},
      {"en_GB", "999.9", ' ', "14/12/2026\t13:05:01\t999.9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Locale << " \"" << c.Text << "\" " << c.Prefix);
    Formats = ReadLocaleFormats(QLocale(c.Locale));
    const bool again = QFile::exists(Dir.filePath("line.DAT"));
    ChooseFile(Path("line.DAT"), again ? std::optional(ModalResult::mrYes) : std::nullopt);
    Buffer = 0;
    StartStop();
    Step(c.Text, c.Prefix);
    StartStop();
    const std::vector<std::string> lines = LinesOf(Path("line.DAT"));
    if (c.Line == nullptr) {
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.Line});
    }
  }
}

TEST_F(RecorderTest, ALineThatIsNotWrittenStillRestartsTheCount) {
  RecorderInterval3sClick(Recorder, Menus);
  ChooseFile(Path("gap.DAT"));
  StartStop();
  for (const char* text : {"1", "2", "3", "-4", "5", "6", "7"}) Step(text);
  StartStop();
  const std::vector<std::string> lines = LinesOf(Path("gap.DAT"));
  ASSERT_EQ(lines.size(), 2u);  // buffer 4 wrote nothing; the next line is buffer 7's
  EXPECT_TRUE(lines[0].ends_with("\t1"));
  EXPECT_TRUE(lines[1].ends_with("\t7"));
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
