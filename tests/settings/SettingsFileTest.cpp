#include "settings/SettingsFile.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <optional>
#include <random>

#include "measurement/CountingLimits.h"
#include "support/ChildProcess.h"
#include "support/FileContent.h"

// Fault injection: while set, rename(2) kills the process, as a crash between writing the new
// settings and moving them into place would.
static bool CrashOnRename = false;

extern "C" int rename(const char* from, const char* to) {
  if (CrashOnRename) std::raise(SIGKILL);
  using RenameFn = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

namespace Tavric {
namespace {

struct Values {
  double CalibrationFactor;
  int32_t Prescaler;
  int32_t Trigger;
  bool operator==(const Values&) const = default;
};

void PrintTo(const Values& v, std::ostream* out) {
  *out << "{C " << v.CalibrationFactor << ", P " << v.Prescaler << ", T " << v.Trigger << "}";
}

class SettingsFileTest : public testing::Test {
 protected:
  std::string Path(const char* name = SettingsFileName) const { return Dir.filePath(name).toStdString(); }

  // Loads `content` over values that differ from every default, so a line that sets a
  // default and a line that is ignored look different.
  Values Load(const std::string& content, char separator = '.') {
    WriteWholeFile(Path(), content);
    return LoadInto({3.0, 7, 77}, separator);
  }

  Values LoadInto(Values start, char separator, bool* mayReplace = nullptr) {
    MeasurementState state;
    state.Counting.CalibrationFactor = start.CalibrationFactor;
    state.Counting.Prescaler = start.Prescaler;
    int32_t trigger = start.Trigger;
    const bool writable = LoadSettings(Path(), state, trigger, separator);
    if (mayReplace != nullptr) *mayReplace = writable;
    return {state.Counting.CalibrationFactor, state.Counting.Prescaler, trigger};
  }

  void Save(Values values, char separator, const std::string& path) {
    MeasurementState state;
    state.Counting.CalibrationFactor = values.CalibrationFactor;
    state.Counting.Prescaler = values.Prescaler;
    SaveSettings(path, state, values.Trigger, separator);
  }

  // A run of the program as far as the settings go: load at start, save at close. In a child
  // process (a FIFO would block it, a huge file exhaust its memory), optionally unprivileged.
  // Returns what the run loaded, or nothing when the child did not end normally.
  std::optional<Values> RunProgram(Values atClose, ChildUser user = ChildUser::Same) {
    int loaded[2];
    if (pipe(loaded) != 0) return std::nullopt;
    const int code = RunInChild(
        [&] {
          close(loaded[0]);
          bool mayReplace = false;
          const Values values = LoadInto({3.0, 7, 77}, '.', &mayReplace);
          if (write(loaded[1], &values, sizeof values) != sizeof values) return 1;
          if (mayReplace) Save(atClose, '.', Path());  // as the window's close does
          return 0;
        },
        user, 5);
    close(loaded[1]);
    Values values{};
    const bool got = read(loaded[0], &values, sizeof values) == sizeof values;
    close(loaded[0]);
    if (code != 0 || !got) return std::nullopt;
    return values;
  }

  QTemporaryDir Dir;
};

TEST_F(SettingsFileTest, ReadsLinesByTheirTags) {
  const struct {
    const char* Content;
    char Separator;
    Values Expected;
  } cases[] = {
      {"C2.5\r\nP10\r\nT500\r\n", '.', {2.5, 10, 500}},
      {"", '.', {3.0, 7, 77}},                                 // nothing to apply
      {"T500\r\nP10\r\nC2.5", '.', {2.5, 10, 500}},            // any order, last line unended
      {"C2,5\r\n", ',', {2.5, 7, 77}},                         // the locale's separator
      {"C2,5\r\n", '.', {1.0, 7, 77}},                         // not the locale's: default
      {"C2.5\r\n", ',', {1.0, 7, 77}},                         //
      {"C 2.5 \r\nC\r\n", '.', {1.0, 7, 77}},                  // a bare tag sets the default
      {"C 2.5 \r\n", '.', {2.5, 7, 77}},                       // blanks around C are fine
      {"C1E-3\r\n", '.', {0.001, 7, 77}},                      //
      {"CNaN\r\n", '.', {1.0, 7, 77}},                         //
      {"Cinf\r\n", '.', {1.0, 7, 77}},                         //
      {"C1e400\r\n", '.', {1.0, 7, 77}},                       // beyond a double
      {"C1e300\r\n", '.', {1.0, 7, 77}},                       // past the counting's limit
      {"C1e8\r\nP1000000\r\n", '.', {1e8, 1000000, 77}},       // 1e14: within it
      {"P2000000\r\nC1e8\r\n", '.', {1.0, 2000000, 77}},       // 2e14: the factor gives way
      {"C2.5 x\r\n", '.', {1.0, 7, 77}},                       //
      {"P\r\n", '.', {3.0, 1, 77}},                            //
      {"P+12\r\n", '.', {3.0, 12, 77}},                        //
      {"P  12\r\n", '.', {3.0, 12, 77}},                       // leading blanks are allowed
      {"P12 \r\n", '.', {3.0, 1, 77}},                         // a trailing one is not
      {"P10 Hz\r\n", '.', {3.0, 1, 77}},                       //
      {"P99999999999\r\n", '.', {3.0, 1, 77}},                 // beyond 32 bits
      {"P2147483647\r\n", '.', {3.0, 2147483647, 77}},         //
      {"P0\r\n", '.', {3.0, 1, 77}},                           // a ratio is at least 1
      {"P-3\r\n", '.', {3.0, 1, 77}},                          //
      {"P5\r\nP6\r\n", '.', {3.0, 6, 77}},                     // the last line decides
      {"P5\r\nPx\r\n", '.', {3.0, 1, 77}},                     // even when it fails
      {"T0\r\n", '.', {3.0, 7, 1}},                            //
      {"T-20\r\n", '.', {3.0, 7, 1}},                          //
      {"T15000\r\n", '.', {3.0, 7, 15000}},                    //
      {"T15001\r\n", '.', {3.0, 7, 15000}},                    //
      {"T99999999999\r\n", '.', {3.0, 7, 1}},                  // does not convert
      {"T1.5\r\n", '.', {3.0, 7, 1}},                          //
      {" P10\r\np10\r\nc2\r\nX1\r\n\r\n", '.', {3.0, 7, 77}},  // ignored lines
      {"C2.5\nP10\nT500\n", '.', {2.5, 10, 500}},              // lone LF
      {"C2.5\rP10\rT500\r", '.', {2.5, 10, 500}},              // lone CR
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load(c.Content, c.Separator), c.Expected)
        << testing::PrintToString(std::string(c.Content)) << " with '" << c.Separator << "'";
  }
}

TEST_F(SettingsFileTest, NoFileKeepsValues) {
  EXPECT_EQ(LoadInto({1.0, 1, 1}, '.'), (Values{1.0, 1, 1}));
  EXPECT_EQ(LoadInto({3.0, 7, 77}, '.'), (Values{3.0, 7, 77}));
}

TEST_F(SettingsFileTest, RandomBytesLeaveValuesInRange) {
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20; ++round) {
    std::string content(10000, '\0');
    for (char& c : content) c = static_cast<char>(byte(random));
    const Values v = Load(content);
    EXPECT_TRUE(std::isfinite(v.CalibrationFactor));
    EXPECT_GE(v.Prescaler, 1);
    EXPECT_TRUE(WithinCountingRange(v.Prescaler, v.CalibrationFactor));
    EXPECT_GE(v.Trigger, TriggerLevelMin);
    EXPECT_LE(v.Trigger, TriggerLevelMax);
  }
}

TEST_F(SettingsFileTest, SavesThreeLinesAndReadsThemBack) {
  const struct {
    Values Saved;
    char Separator;
    const char* Content;
  } cases[] = {
      {{1.0, 1, 1}, '.', "C1\r\nP1\r\nT1\r\n"},
      {{1.0004567, 100, 1234}, '.', "C1.0004567\r\nP100\r\nT1234\r\n"},
      {{1.0004567, 100, 1234}, ',', "C1,0004567\r\nP100\r\nT1234\r\n"},
      {{2.5e-7, 3, 15000}, ',', "C2,5E-7\r\nP3\r\nT15000\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Content);
    WriteWholeFile(Path(), "C9\r\nP9\r\nT9\r\nX extra line that goes\r\n");
    Save(c.Saved, c.Separator, Path());
    EXPECT_EQ(ReadWholeFile(Path()), c.Content);
    EXPECT_EQ(LoadInto({3.0, 7, 77}, c.Separator), c.Saved);
  }
  // 15 significant digits survive the trip
  Save({1.0 / 3.0, 1, 1}, ',', Path());
  EXPECT_NEAR(LoadInto({3.0, 7, 77}, ',').CalibrationFactor, 1.0 / 3.0, 1e-15);
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{SettingsFileName});
}

TEST_F(SettingsFileTest, PathIsResolvedOnceAgainstTheStartDirectory) {
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Dir.path()));
  const std::string path = ResolveSettingsPath();
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));  // as a file chooser may do
  Save({2.0, 4, 8}, '.', path);
  QDir::setCurrent(before);
  EXPECT_EQ(path, Path());
  EXPECT_EQ(ReadWholeFile(Path()), "C2\r\nP4\r\nT8\r\n");
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST_F(SettingsFileTest, UnwritablePathIsSilentlyDropped) {
  WriteWholeFile(Path("plain"), "x");
  const std::string path = Path("plain") + "/" + SettingsFileName;  // parent is a regular file
  Save({2.0, 4, 8}, '.', path);
  EXPECT_EQ(ReadWholeFile(Path("plain")), "x");
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"plain"});
}

// Runs SaveSettings in a child process set up by `prepare`; returns its wait status.
template <typename Prepare>
int SaveInChild(const std::string& path, Prepare prepare) {
  const pid_t child = fork();
  if (child == 0) {
    prepare();
    MeasurementState state;
    state.Counting.CalibrationFactor = 5.0;
    state.Counting.Prescaler = 50;
    SaveSettings(path, state, 500, '.');
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST_F(SettingsFileTest, CrashOrFullDiskDuringSaveKeepsOldFile) {
  const std::string old = "C2\r\nP4\r\nT8\r\n";
  WriteWholeFile(Path(), old);

  const int crashed = SaveInChild(Path(), [] { CrashOnRename = true; });
  EXPECT_TRUE(WIFSIGNALED(crashed) && WTERMSIG(crashed) == SIGKILL) << crashed;
  EXPECT_EQ(ReadWholeFile(Path()), old);

  const int full = SaveInChild(Path(), [] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{6, 6};  // room for the first line only
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_TRUE(WIFEXITED(full)) << full;
  EXPECT_EQ(ReadWholeFile(Path()), old);
  EXPECT_EQ(LoadInto({1.0, 1, 1}, '.'), (Values{2.0, 4, 8}));

  // Once the fault is gone, the next close writes normally.
  const int normal = SaveInChild(Path(), [] {});
  EXPECT_TRUE(WIFEXITED(normal)) << normal;
  EXPECT_EQ(ReadWholeFile(Path()), "C5\r\nP50\r\nT500\r\n");
}

// A file the user may not read (run unprivileged, as root reads anything) gives
// the defaults, and its values are not lost at close: it is not replaced.
TEST_F(SettingsFileTest, AFileThatCouldNotBeReadIsNotReplaced) {
  ASSERT_EQ(chmod(Dir.path().toUtf8().constData(), 0777), 0);
  for (const mode_t mode : {0000, 0222}) {  // nothing allowed; writing allowed, reading not
    SCOPED_TRACE(mode);
    WriteWholeFile(Path(), "C2\r\nP3\r\nT4\r\n");
    ASSERT_EQ(chmod(Path().c_str(), mode), 0);
    EXPECT_EQ(RunProgram({5.0, 50, 500}, ChildUser::Unprivileged), (Values{3.0, 7, 77}));
    EXPECT_EQ(ReadWholeFile(Path()), "C2\r\nP3\r\nT4\r\n");
    struct stat info {};
    ASSERT_EQ(stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

// What is not a regular file reads as unreadable, at once, and stays what it is.
TEST_F(SettingsFileTest, AFifoOrADeviceIsNeitherWaitedForNorReplaced) {
  ASSERT_EQ(mkfifo(Path().c_str(), 0666), 0);
  EXPECT_EQ(RunProgram({5.0, 50, 500}), (Values{3.0, 7, 77}));
  EXPECT_EQ(std::filesystem::status(Path()).type(), std::filesystem::file_type::fifo);

  ASSERT_TRUE(std::filesystem::remove(Path()));
  std::filesystem::create_symlink("/dev/zero", Path());
  EXPECT_EQ(RunProgram({5.0, 50, 500}), (Values{3.0, 7, 77}));
  EXPECT_EQ(std::filesystem::read_symlink(Path()), "/dev/zero");
}

// Only the first 64 KB are read; a line that runs past them is invalid for its tag.
TEST_F(SettingsFileTest, AHugeFileIsReadOnlyAsFarAsTheLimit) {
  {
    std::ofstream out(Path(), std::ios::binary);
    out << "P5\r\nC";
  }
  std::filesystem::resize_file(Path(), std::uintmax_t{1} << 30);  // 1 GB, sparse: C and zero bytes
  ASSERT_EQ(RunProgram({5.0, 50, 500}), (Values{1.0, 5, 77}));    // in time, within memory
  EXPECT_EQ(ReadWholeFile(Path()), "C5\r\nP50\r\nT500\r\n");

  const struct {
    std::string Content;
    Values Expected;
  } cases[] = {
      {"P" + std::string(SettingsReadLimit - 1, '7'), {3.0, 1, 77}},              // cut: the default
      {"T5\r\nP" + std::string(SettingsReadLimit, '7') + "\r\nT6", {3.0, 1, 5}},  // T6 lies beyond
      {"P" + std::string(SettingsReadLimit - 5, '0') + "12\r\n", {3.0, 12, 77}},  // within: read
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.Content), c.Expected) << c.Content.size();
}

TEST_F(SettingsFileTest, SavingThroughALinkReplacesItsTarget) {
  QTemporaryDir elsewhere;
  const std::string target = elsewhere.filePath("tavric.set").toStdString();
  WriteWholeFile(target, "C2\r\nP3\r\nT4\r\n");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  std::filesystem::create_symlink(target, Path());
  EXPECT_EQ(RunProgram({5.0, 50, 500}), (Values{2.0, 3, 4}));
  EXPECT_TRUE(std::filesystem::is_symlink(Path()));
  EXPECT_EQ(ReadWholeFile(target), "C5\r\nP50\r\nT500\r\n");
  EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SettingsFileTest, StartUpRemovesTheTemporaryFileOfACrashedSave) {
  WriteWholeFile(Path(), "C2\r\nP4\r\nT8\r\n");
  const int crashed = SaveInChild(Path(), [] { CrashOnRename = true; });
  ASSERT_TRUE(WIFSIGNALED(crashed)) << crashed;
  ASSERT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 2);  // the file and the temporary
  EXPECT_EQ(LoadInto({1.0, 1, 1}, '.'), (Values{2.0, 4, 8}));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{SettingsFileName});
}

}  // namespace
}  // namespace Tavric
