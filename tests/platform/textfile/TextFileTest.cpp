#include "platform/textfile/TextFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>

#include "support/ChildProcess.h"
#include "support/FileContent.h"

namespace Tavric {
namespace {

class TextFileTest : public testing::Test {
 protected:
  std::string Path(const char* name) const { return Dir.filePath(name).toStdString(); }
  // Open to the unprivileged user of the permission tests.
  void OpenToEveryone() const { ASSERT_EQ(chmod(Dir.path().toUtf8().constData(), 0777), 0); }
  QTemporaryDir Dir;
};

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> ReadLines(TextFile& file, bool* lastCut = nullptr) {
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(line)) {
    lines.push_back(line);
    if (lastCut != nullptr) *lastCut = file.LineCut();
  }
  return lines;
}

TEST_F(TextFileTest, WritesCrLfLinesVisibleBeforeClose) {
  TextFile file;
  file.Assign(Path("a.txt"));
  ASSERT_EQ(file.OpenWrite(), 0);
  file.WriteLine("first");
  EXPECT_EQ(ReadWholeFile(Path("a.txt")), "first\r\n");  // no buffering: the line is already in the file
  file.WriteLine("");
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadWholeFile(Path("a.txt")), "first\r\n\r\n");
}

// The csv logs end their lines with LF alone, and a torn line goes as a CR LF one does.
TEST_F(TextFileTest, LfLinesAreWrittenWholeOrNotAtAll) {
  const std::string path = Path("log.csv");
  const int code = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10, RLIM_INFINITY};  // room for "first" LF and four bytes more
    setrlimit(RLIMIT_FSIZE, &limit);
    TextFile file;
    file.Assign(path);
    file.SetLineEnd(LineEnd::Lf);
    if (file.OpenWrite() != 0 || file.WriteLine("first") != 0) return 1;
    if (file.WriteLine("second") != EFBIG) return 2;
    return file.Close();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadWholeFile(path), "first\n");
}

TEST_F(TextFileTest, OpenWriteTruncates) {
  WriteWholeFile(Path("a.txt"), "old content that is long\r\n");
  TextFile file;
  file.Assign(Path("a.txt"));
  ASSERT_EQ(file.OpenWrite(), 0);
  file.WriteLine("x");
  file.Close();
  EXPECT_EQ(ReadWholeFile(Path("a.txt")), "x\r\n");
}

TEST_F(TextFileTest, ReadsEveryKindOfLineEnd) {
  struct Case {
    std::string Content;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},  // empty line kept, last line without end
      {"a\n\rb", {"a", "", "b"}},      // LF then CR is two line ends
      {std::string(5000, 'x') + "\r\ny", {std::string(5000, 'x'), "y"}},  // across read chunks
  };
  for (const Case& c : cases) {
    WriteWholeFile(Path("r.txt"), c.Content);
    TextFile file;
    file.Assign(Path("r.txt"));
    ASSERT_EQ(file.OpenRead(), 0);
    std::vector<std::string> lines;
    std::string line;
    while (!file.Eof()) {
      ASSERT_TRUE(file.ReadLine(line));
      lines.push_back(line);
    }
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_EQ(lines, c.Lines) << testing::PrintToString(c.Content);
  }
}

TEST_F(TextFileTest, FailuresAreResultCodes) {
  TextFile file;
  file.Assign(Path("missing/a.txt"));
  EXPECT_EQ(file.OpenRead(), ENOENT);
  EXPECT_EQ(file.IoResult(), ENOENT);
  EXPECT_TRUE(file.Eof());  // a failed open reads as an empty file
  EXPECT_EQ(file.OpenWrite(), ENOENT);
  EXPECT_NE(file.WriteLine("x"), 0);
  EXPECT_NE(file.Close(), 0);

  WriteWholeFile(Path("plain"), "x");
  file.Assign(Path("plain/a.txt"));  // parent is a regular file: fails even for root
  EXPECT_EQ(file.OpenWrite(), ENOTDIR);
  EXPECT_EQ(file.OpenWrite(WriteMode::ReplaceOnClose), ENOTDIR);
}

TEST_F(TextFileTest, ReplaceOnCloseLeavesOldFileUntilClose) {
  WriteWholeFile(Path("s.set"), "old\r\n");
  TextFile file;
  file.Assign(Path("s.set"));
  ASSERT_EQ(file.OpenWrite(WriteMode::ReplaceOnClose), 0);
  file.WriteLine("new");
  EXPECT_EQ(ReadWholeFile(Path("s.set")), "old\r\n");
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadWholeFile(Path("s.set")), "new\r\n");
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"s.set"});  // no temporary left
}

TEST_F(TextFileTest, ReplacementAbandonedOrFailedKeepsOldFile) {
  WriteWholeFile(Path("s.set"), "old\r\n");
  {
    TextFile file;
    file.Assign(Path("s.set"));
    ASSERT_EQ(file.OpenWrite(WriteMode::ReplaceOnClose), 0);
    file.WriteLine("new");
  }  // destroyed without Close
  EXPECT_EQ(ReadWholeFile(Path("s.set")), "old\r\n");

  // A write that fails (here: the file size limit, as a full disk would) must not replace.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4, 4};
    setrlimit(RLIMIT_FSIZE, &limit);
    TextFile file;
    file.Assign(Path("s.set"));
    if (file.OpenWrite(WriteMode::ReplaceOnClose) != 0) _exit(2);
    file.WriteLine("longer than four bytes");
    _exit(file.Close() == EFBIG ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadWholeFile(Path("s.set")), "old\r\n");
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"s.set"});
}

// A full disk: the kernel writes what fits and then fails. The torn line is cut off again, so the
// next line, once there is room, starts on a line of its own.
TEST_F(TextFileTest, ALineIsWrittenWholeOrNotAtAll) {
  const std::string path = Path("full.DAT");
  const int code = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{12, RLIM_INFINITY};  // room for "first" CR LF and five bytes more
    setrlimit(RLIMIT_FSIZE, &limit);
    TextFile file;
    file.Assign(path);
    if (file.OpenWrite() != 0 || file.WriteLine("first") != 0) return 1;
    if (file.WriteLine("second line") != EFBIG || file.IoResult() != EFBIG) return 2;
    limit.rlim_cur = RLIM_INFINITY;  // room again
    setrlimit(RLIMIT_FSIZE, &limit);
    if (file.WriteLine("third") != 0) return 3;
    return file.Close();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadWholeFile(path), "first\r\nthird\r\n");
}

// Opening never waits, and only regular files are opened: a FIFO without a reader would block
// open(2) for good, one with a reader would block a write once its buffer is full.
TEST_F(TextFileTest, OnlyRegularFilesAreOpenedAndNothingWaits) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
  std::filesystem::create_symlink(Path("fifo"), Path("link-to-fifo"));
  for (const std::string& name : {Path("fifo"), Path("link-to-fifo"), std::string("/dev/null"),
                                  std::string("/dev/zero"), Dir.path().toStdString()}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunInChild([&] {
                TextFile file;
                file.Assign(name);
                std::string line;
                if (file.OpenRead() != NotARegularFile || file.ReadLine(line)) return 1;
                return file.OpenWrite() != 0 && !file.IsOpen() ? 0 : 2;
              }),
              0);
  }
  // With a reader at the other end the FIFO opens for writing, and is still refused.
  const int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TextFile file;
  file.Assign(Path("fifo"));
  EXPECT_EQ(file.OpenWrite(), NotARegularFile);
  EXPECT_FALSE(file.IsOpen());
  close(reader);
  EXPECT_EQ(std::filesystem::status(Path("fifo")).type(), std::filesystem::file_type::fifo);
}

TEST_F(TextFileTest, ReadingStopsAtTheLimit) {
  const struct {
    std::string Content;
    std::size_t Limit;
    std::vector<std::string> Lines;
    bool LastCut;
  } cases[] = {
      {"ab\r\ncd\r\n", 8, {"ab", "cd"}, false},
      {"ab\r\ncdef\r\n", 6, {"ab", "cd"}, true},   // the file goes on: the line is cut
      {"ab\r\ncd", 6, {"ab", "cd"}, false},        // it ends exactly at the limit
      {"ab\r\ncd\r\nef", 8, {"ab", "cd"}, false},  // whole lines, then nothing more is read
      {std::string(10000, 'x'), 5000, {std::string(5000, 'x')}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Content.substr(0, 20)) + " limit " + std::to_string(c.Limit));
    WriteWholeFile(Path("r.txt"), c.Content);
    TextFile file;
    file.Assign(Path("r.txt"));
    ASSERT_EQ(file.OpenRead(c.Limit), 0);
    bool cut = false;
    EXPECT_EQ(ReadLines(file, &cut), c.Lines);
    EXPECT_EQ(cut, c.LastCut);
  }
}

// A replacement through a link replaces the link's target, in the target's folder, and keeps
// the link, the mode and the owner.
TEST_F(TextFileTest, ReplacementFollowsLinksAndKeepsModeAndOwner) {
  QTemporaryDir elsewhere;
  const std::string target = elsewhere.filePath("real.set").toStdString();
  WriteWholeFile(target, "old\r\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(chown(target.c_str(), UnprivilegedId, UnprivilegedId) == 0, geteuid() == 0);
  std::filesystem::create_symlink(target, Path("hop"));
  std::filesystem::create_symlink("hop", Path("s.set"));  // relative, two links deep
  struct stat before {};
  ASSERT_EQ(stat(target.c_str(), &before), 0);

  TextFile file;
  file.Assign(Path("s.set"));
  ASSERT_EQ(file.OpenWrite(WriteMode::ReplaceOnClose), 0);
  file.WriteLine("new");
  ASSERT_EQ(file.Close(), 0);

  EXPECT_TRUE(std::filesystem::is_symlink(Path("s.set")));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("hop")));
  EXPECT_EQ(ReadWholeFile(target), "new\r\n");
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"real.set"});

  // A link to nowhere: the file is made where it points.
  std::filesystem::create_symlink(elsewhere.filePath("made.set").toStdString(), Path("dangling.set"));
  file.Assign(Path("dangling.set"));
  ASSERT_EQ(file.OpenWrite(WriteMode::ReplaceOnClose), 0);
  file.WriteLine("made");
  ASSERT_EQ(file.Close(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("dangling.set")));
  EXPECT_EQ(ReadWholeFile(elsewhere.filePath("made.set").toStdString()), "made\r\n");
}

// Run as an unprivileged user, since root may write whatever the mode bits say.
TEST_F(TextFileTest, ReplacementRespectsWhatCouldBeWrittenInPlace) {
  OpenToEveryone();
  const std::string readOnly = Path("read-only.set");
  WriteWholeFile(readOnly, "kept\r\n");
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  EXPECT_EQ(RunInChild(
                [&] {
                  TextFile file;
                  file.Assign(readOnly);
                  return file.OpenWrite(WriteMode::ReplaceOnClose) == EACCES ? 0 : 1;
                },
                ChildUser::Unprivileged),
            0);
  EXPECT_EQ(ReadWholeFile(readOnly), "kept\r\n");
  EXPECT_EQ(ModeOf(readOnly), 0444u);

  // A folder the user may not write in, holding a file the user may: written in place.
  const std::string folder = Path("locked");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string inPlace = folder + "/s.set";
  WriteWholeFile(inPlace, "old content\r\n");
  ASSERT_EQ(chmod(inPlace.c_str(), 0666), 0);
  EXPECT_EQ(RunInChild(
                [&] {
                  TextFile file;
                  file.Assign(inPlace);
                  if (file.OpenWrite(WriteMode::ReplaceOnClose) != 0) return 1;
                  file.WriteLine("new");
                  return file.Close();
                },
                ChildUser::Unprivileged),
            0);
  EXPECT_EQ(ReadWholeFile(inPlace), "new\r\n");
  EXPECT_EQ(ModeOf(inPlace), 0666u);
  EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files), QStringList{"s.set"});
}

TEST_F(TextFileTest, StaleReplacementsOfGoneProcessesAreRemoved) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string stale = "s.set." + std::to_string(gone) + ".tmp";
  const std::string live = "s.set." + std::to_string(getpid()) + ".tmp";
  for (const std::string& name :
       {stale, live, std::string("s.set.12x.tmp"), std::string("other.set.1.tmp")}) {
    WriteWholeFile(Path(name.c_str()), "C9\r\n");
  }
  RemoveStaleReplacements(Path("s.set"));
  QStringList left = QDir(Dir.path()).entryList(QDir::Files);
  left.sort();
  QStringList expected{QString::fromStdString(live), "s.set.12x.tmp", "other.set.1.tmp"};
  expected.sort();
  EXPECT_EQ(left, expected);
}

TEST_F(TextFileTest, FileExists) {
  WriteWholeFile(Path("f"), "");
  EXPECT_TRUE(FileExists(Path("f")));
  EXPECT_FALSE(FileExists(Path("g")));
  EXPECT_FALSE(FileExists(Dir.path().toStdString()));
}

}  // namespace
}  // namespace Tavric
