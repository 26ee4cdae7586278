// A process that records with the real window and the real sound input, killed with SIGKILL,
// leaves every line it wrote: each goes to the operating system as it is written.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "support/AudioRig.h"

namespace Tavric {
namespace {

using namespace std::chrono_literals;

QByteArray Content(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RecorderKill, KilledWhileRecordingKeepsEveryLineWrittenAudio) {
  TAVRIC_REQUIRE_AUDIO_RIG();
  QTemporaryDir dir;
  const QString dataFile = dir.filePath("killed.dat");
  QProcess harness;
  harness.setWorkingDirectory(dir.path());  // its settings file goes there
  harness.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  harness.start(TAVRIC_RECORDER_HARNESS, {dataFile});
  ASSERT_TRUE(harness.waitForStarted(5000));
  ASSERT_TRUE(harness.waitForReadyRead(15000)) << "the harness did not start recording";
  ASSERT_EQ(harness.readAllStandardOutput().trimmed(), "recording");

  // One line a second reaches the file while the process still runs.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  qsizetype before = 0;
  while (std::chrono::steady_clock::now() < deadline && (before = Content(dataFile).count("\r\n")) < 3) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_GE(before, 3) << "lines are not in the file while recording";
  std::this_thread::sleep_for(500ms);  // kill between two lines
  before = Content(dataFile).count("\r\n");
  harness.kill();
  ASSERT_TRUE(harness.waitForFinished(5000));
  EXPECT_EQ(harness.exitStatus(), QProcess::CrashExit);

  const QByteArray content = Content(dataFile);
  EXPECT_TRUE(content.endsWith("\r\n")) << "incomplete last line";
  const QList<QByteArray> lines = content.split('\n');
  EXPECT_GE(content.count("\r\n"), before);
  const QRegularExpression line(R"(^[^\t]+\t[^\t]+\t\d+(\.\d+)?\r$)");
  for (const QByteArray& text : lines) {
    if (!text.isEmpty()) {
      EXPECT_TRUE(line.match(QString::fromUtf8(text)).hasMatch()) << text.toStdString();
    }
  }
}

}  // namespace
}  // namespace Tavric
