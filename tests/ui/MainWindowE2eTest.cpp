// The real program in a real X server, measuring the test rig's tone through the whole sound
// stack. The reading is read back from the window's pixels: the read-out of the expected reading
// is rendered here and looked for in the window's image.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "ScreenReading.h"
#include "support/AudioRig.h"

namespace Tavric {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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
    QProcessEnvironment environment = ProgramEnvironment(Screen);
    // The program keeps its settings file in its working directory.
    ASSERT_TRUE(WorkDir.isValid());
    if (!Arguments.isEmpty()) {
      // Its preferences in a folder of the test's own; the sound server's clients find the
      // server through the user's folder, so they are shown the way there.
      const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
      QProcess info;
      info.start("pactl", {"info"});
      ASSERT_TRUE(info.waitForFinished(10000));
      const QString server = QString::fromUtf8(info.readAllStandardOutput())
                                 .section(QStringLiteral("Server String: "), 1)
                                 .section(QLatin1Char('\n'), 0, 0);
      ASSERT_FALSE(server.isEmpty()) << "pactl info names no server";
      environment.insert("PULSE_SERVER", server);
      environment.insert("PULSE_COOKIE", config + "/pulse/cookie");
      environment.insert("XDG_CONFIG_HOME", WorkDir.path());
    }
    Program.setProcessEnvironment(environment);
    Program.setWorkingDirectory(WorkDir.path());
    Program.setProcessChannelMode(QProcess::ForwardedChannels);
    Program.start(TAVRIC_PROGRAM, Arguments);
    ASSERT_TRUE(Program.waitForStarted(5000));
  }

  void TearDown() override {
    if (Program.state() != QProcess::NotRunning) {
      Program.kill();
      Program.waitForFinished();
    }
  }

  XWindowProbe::WindowId AwaitWindow() {
    const XWindowProbe::WindowId window = AwaitMainWindow(Screen);
    if (window == 0) ADD_FAILURE() << "no window titled " << MainWindowTitle;
    return window;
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

  QStringList Arguments;
  VirtualScreen Screen;
  QTemporaryDir WorkDir;
  QProcess Program;
};

TEST_F(MainWindowE2e, ShowsTheToneAsOneKilohertzAndClosesThroughTheCloseBox) {
  const XWindowProbe::WindowId window = AwaitWindow();
  ASSERT_NE(window, 0u);
  // 1.000 kHz, or one exit fewer where the second begins elsewhere in the tone: 999.5 Hz stays
  // in the Hz range and reads "1000".
  const QImage expected[] = {Readout("1.000", 'k'), Readout("1000", ' ')};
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

// Pixels of the colour the trend and Allan plots draw readings in: there are readings to show.
bool ShowsReadings(const QImage& image) {
  const QRgb readingColor = qRgb(0, 90, 170);
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    if (std::find(row, row + image.width(), readingColor) != row + image.width()) return true;
  }
  return false;
}

TEST_F(MainWindowE2e, OpensTheAnalysisWindowFromTheMenuWithTheKeyboard) {
  const XWindowProbe::WindowId window = AwaitWindow();
  ASSERT_NE(window, 0u);
  // Alt alone opens the menu bar on its first item; Tools is the fifth, and Analysis... the
  // second of it, below Input.
  Screen.Probe->Focus(window);
  std::this_thread::sleep_for(300ms);
  Screen.Probe->TypeKey("Alt_L");
  for (int i = 0; i < 4; ++i) Screen.Probe->TypeKey("Right");
  Screen.Probe->TypeKey("Return");
  std::this_thread::sleep_for(300ms);
  Screen.Probe->TypeKey("Down");
  Screen.Probe->TypeKey("Return");

  std::optional<XWindowProbe::WindowId> analysis;
  for (const auto deadline = Clock::now() + 10s; !analysis && Clock::now() < deadline;) {
    std::this_thread::sleep_for(100ms);
    analysis = Screen.Probe->FindWindow("Analysis");
  }
  ASSERT_TRUE(analysis) << "no window titled Analysis";

  // Readings drawn, then enough of them for the Allan deviation to span a few taus.
  bool shown = false;
  for (const auto deadline = Clock::now() + 20s; !shown && Clock::now() < deadline;) {
    std::this_thread::sleep_for(250ms);
    shown = ShowsReadings(Screen.Probe->WindowImage(*analysis));
  }
  EXPECT_TRUE(shown) << "the Analysis window never drew a reading";
  std::this_thread::sleep_for(18s);

  const QString shot = QStringLiteral(TAVRIC_BINARY_DIR "/analysis-window.png");
  EXPECT_EQ(QProcess::execute("import", {"-display", QString::fromStdString(Screen.Name), "-window",
                                         QString::number(*analysis), shot}),
            0);
  EXPECT_TRUE(ShowsReadings(QImage(shot).convertToFormat(QImage::Format_RGB32)));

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

// The rig's second sink plays 700 Hz.
class ChosenDeviceE2e : public MainWindowE2e {
 protected:
  void SetUp() override {
    TAVRIC_REQUIRE_AUDIO_RIG();
    ASSERT_TRUE(Testing::PlayInputChoiceTones());
    Arguments = {"--device", "tavric_sink2.monitor"};
    MainWindowE2e::SetUp();
  }
};

TEST_F(ChosenDeviceE2e, TheDeviceOptionChoosesTheInputAndTheMenuKeepsIt) {
  const XWindowProbe::WindowId window = AwaitWindow();
  ASSERT_NE(window, 0u);
  const QImage expected = Readout("700", ' ');
  bool shown = false;
  for (const auto deadline = Clock::now() + 15s; !shown && Clock::now() < deadline;) {
    std::this_thread::sleep_for(200ms);
    shown = Contains(Screen.Probe->WindowImage(window), expected);
  }
  EXPECT_TRUE(shown) << "the read-out never showed the second sink's 700 Hz";
  Screen.Probe->SendDeleteWindow(window);
  ExpectCleanExitWithin(2s);
  const QSettings preferences(WorkDir.filePath("Tavric/Tavric.conf"), QSettings::IniFormat);
  EXPECT_EQ(preferences.value("Input/Device").toString(), "tavric_sink2.monitor");
}

}  // namespace
}  // namespace Tavric
