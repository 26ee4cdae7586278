#include "platform/textfile/TextFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>

#include "support/FileContent.h"

namespace Tavric {
namespace {

class TextFileTest : public testing::Test {
 protected:
  std::string Path(const char* name) const { return Dir.filePath(name).toStdString(); }
  QTemporaryDir Dir;
};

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

TEST_F(TextFileTest, FileExists) {
  WriteWholeFile(Path("f"), "");
  EXPECT_TRUE(FileExists(Path("f")));
  EXPECT_FALSE(FileExists(Path("g")));
  EXPECT_FALSE(FileExists(Dir.path().toStdString()));
}

}  // namespace
}  // namespace Tavric
