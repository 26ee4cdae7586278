// The real program in a real X server, measuring the test rig's tone through the whole sound
// stack. The reading is read back from the window's pixels: the read-out of the expected reading
// is rendered here and looked for in the window's image.

#include <gtest/gtest.h>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "XWindowProbe.h"
#include "display/QtCanvas.h"
#include "display/SevenSegment.h"
#include "support/AudioRig.h"

namespace Tavric {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const WindowTitle = "Tavric v1.00";

// An X server of the test's own, on the first free display number.
class VirtualScreen {
 public:
  VirtualScreen() {
    for (int number = 90; number < 140; ++number) {
      if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      Name = ":" + std::to_string(number);
      Server.start("Xvfb", {QString::fromStdString(Name), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
      if (!Server.waitForStarted(5000)) break;
      const auto deadline = Clock::now() + 10s;
      while (Clock::now() < deadline && Server.state() == QProcess::Running) {
        Probe = std::make_unique<XWindowProbe>(Name);
        if (Probe->Connected()) return;
        Probe.reset();
        std::this_thread::sleep_for(50ms);
      }
      Server.kill();
      Server.waitForFinished();
    }
  }
  ~VirtualScreen() {
    Probe.reset();
    Server.terminate();
    if (!Server.waitForFinished(3000)) Server.kill();
  }

  std::string Name;
  std::unique_ptr<XWindowProbe> Probe;  // empty when no server came up

 private:
  QProcess Server;
};

QImage Readout(std::string_view text, char unitPrefix) {
  QtCanvas canvas;
  DrawReading(canvas, text, unitPrefix, false, DisplayStatus{});
  return canvas.Image().convertToFormat(QImage::Format_RGB32);
}

bool Contains(const QImage& haystack, const QImage& needle) {
  for (int top = 0; top + needle.height() <= haystack.height(); ++top) {
    for (int left = 0; left + needle.width() <= haystack.width(); ++left) {
      bool same = true;
      for (int y = 0; y < needle.height() && same; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(haystack.constScanLine(top + y)) + left;
        same = std::equal(row, row + needle.width(), reinterpret_cast<const QRgb*>(needle.constScanLine(y)));
      }
      if (same) return true;
    }
  }
  return false;
}

class MainWindowE2e : public testing::Test {
 protected:
  void SetUp() override {
    TAVRIC_REQUIRE_AUDIO_RIG();
    const std::string sourceDir = std::getenv("TAVRIC_SOURCE_DIR");
    // The rig plays 1000 Hz from its start; restarting the tone would disturb other tests that
    // listen to it, so it is set only when something else plays.
    const QString rig = QString::fromStdString(sourceDir + "/scripts/audio-test-server.sh");
    QProcess status;
    status.start("bash", {rig, "status"});
    ASSERT_TRUE(status.waitForFinished(10000));
    if (!status.readAllStandardOutput().contains("tone: 1000 Hz")) {
      ASSERT_EQ(QProcess::execute("bash", {rig, "tone", "1000"}), 0);
    }
    ASSERT_NE(Screen.Probe, nullptr) << "Xvfb did not start";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(Screen.Name));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Under AddressSanitizer: full stacks, so that what libraries keep for the life of the process
    // is told apart from ours by the suppressions (no effect on other builds).
    const QString asanOptions = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS",
                       asanOptions + (asanOptions.isEmpty() ? "" : ":") + "fast_unwind_on_malloc=0");
    environment.insert("LSAN_OPTIONS",
                       QString::fromStdString("suppressions=" + sourceDir +
                                              "/tests/ui/lsan-third-party.supp:print_suppressions=0"));
    Program.setProcessEnvironment(environment);
    // The program keeps its settings file in its working directory.
    ASSERT_TRUE(WorkDir.isValid());
    Program.setWorkingDirectory(WorkDir.path());
    Program.setProcessChannelMode(QProcess::ForwardedChannels);
    Program.start(TAVRIC_PROGRAM, {});
    ASSERT_TRUE(Program.waitForStarted(5000));
  }

  void TearDown() override {
    if (Program.state() != QProcess::NotRunning) {
      Program.kill();
      Program.waitForFinished();
    }
  }

  XWindowProbe::WindowId AwaitWindow() {
    const auto deadline = Clock::now() + 15s;
    while (Clock::now() < deadline) {
      if (const auto window = Screen.Probe->FindWindow(WindowTitle)) return *window;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "no window titled " << WindowTitle;
    return 0;
  }

  // The program ends by itself, in time and with status 0.
  void ExpectCleanExitWithin(std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    ASSERT_TRUE(Program.waitForFinished(static_cast<int>(limit.count()) + 500));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LE(took, limit);
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
  }

  VirtualScreen Screen;
  QTemporaryDir WorkDir;
  QProcess Program;
};

TEST_F(MainWindowE2e, ShowsTheToneAsOneKilohertzAndClosesThroughTheCloseBox) {
  const XWindowProbe::WindowId window = AwaitWindow();
  ASSERT_NE(window, 0u);
  // 1.000 kHz, or one count either side where the tone's phase falls unluckily: 999.5 Hz
  // stays in the Hz range and reads "1000".
  const QImage expected[] = {Readout("1.000", 'k'), Readout("1000", ' '), Readout("1.001", 'k')};
  bool shown = false;
  const auto deadline = Clock::now() + 15s;
  while (!shown && Clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
    const QImage image = Screen.Probe->WindowImage(window);
    for (const QImage& reading : expected) shown = shown || Contains(image, reading);
  }
  EXPECT_TRUE(shown) << "the read-out never showed 1.000 kHz";

  const QString shot = QStringLiteral(TAVRIC_BINARY_DIR "/main-window.png");
  EXPECT_EQ(QProcess::execute("import", {"-display", QString::fromStdString(Screen.Name), "-window",
                                         QString::number(window), shot}),
            0);
  EXPECT_TRUE(QImage(shot).size() == Screen.Probe->WindowImage(window).size());

  Screen.Probe->SendDeleteWindow(window);
  ExpectCleanExitWithin(2s);
}

TEST_F(MainWindowE2e, EndsCleanlyOnSigterm) {
  ASSERT_NE(AwaitWindow(), 0u);
  std::this_thread::sleep_for(1500ms);  // measuring by now
  ASSERT_EQ(::kill(static_cast<pid_t>(Program.processId()), SIGTERM), 0);
  ExpectCleanExitWithin(2s);
  // The signal closed the window the way the close box does: the settings were written.
  QFile settings(WorkDir.filePath("Pelmor.set"));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_EQ(settings.readAll(), "C1\r\nP1\r\nT1\r\n");
}

}  // namespace
}  // namespace Tavric
