// The real program through the whole sound stack while the sound server goes away and comes back.
// The server is one of the test's own (its own directory, socket and null sink), so the shared
// test rig that other tests listen to is not disturbed; the program reaches it through
// PULSE_SERVER. It is killed as a crash would end it and started again with another tone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>

#include "ScreenReading.h"
#include "support/AudioRig.h"
#include "support/ChildSanitizer.h"

namespace Tavric {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const SinkName = "tavric_lost_sink";

// A PulseAudio server in a temporary directory, with a null sink whose monitor is its default
// source, and the server's own sine playing into that sink.
class PrivateSoundServer {
 public:
  PrivateSoundServer() {
    QDir(Dir.path()).mkpath("run");
    QDir(Dir.path()).mkpath("state");
    Environment.insert("HOME", Dir.path());
    Environment.insert("PULSE_RUNTIME_PATH", Dir.filePath("run"));
    Environment.insert("PULSE_STATE_PATH", Dir.filePath("state"));
    Environment.insert("PULSE_SERVER", "unix:" + Dir.filePath("run/native"));
  }
  ~PrivateSoundServer() { Kill(); }
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  // Where a client finds this server.
  [[nodiscard]] QString Address() const { return Environment.value("PULSE_SERVER"); }

  // Starts the server and a sine of `frequency` Hz; false when it did not come up.
  bool Start(int frequency) {
    Server.setProcessEnvironment(Environment);
    Server.setStandardOutputFile(QProcess::nullDevice());
    Server.setStandardErrorFile(QProcess::nullDevice());
    Server.start("pulseaudio", {"--daemonize=no", "--system=no", "-n", "--exit-idle-time=-1",
                                QString("--load=module-null-sink sink_name=%1 rate=44100").arg(SinkName),
                                "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                    Dir.filePath("run/native")});
    if (!Server.waitForStarted(5000)) return false;
    const auto deadline = Clock::now() + 10s;
    while (!Pactl({"info"}) && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
    return Pactl({"set-default-source", QString(SinkName) + ".monitor"}) &&
           Pactl({"load-module", "module-sine", QString("sink=") + SinkName,
                  "frequency=" + QString::number(frequency)});
  }

  // Ends the server at once, as a crash would, and the tone with it.
  void Kill() {
    if (Server.state() == QProcess::NotRunning) return;
    Server.kill();
    Server.waitForFinished(5000);
  }

 private:
  bool Pactl(const QStringList& arguments) {
    QProcess pactl;
    pactl.setProcessEnvironment(Environment);
    pactl.start("pactl", arguments);
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
  }

  QTemporaryDir Dir;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  QProcess Server;
};

class LostInputE2e : public testing::Test {
 protected:
  void SetUp() override {
    // The rig's packages (pulseaudio, pactl) are there when it runs.
    TAVRIC_REQUIRE_AUDIO_RIG();
    ASSERT_NE(Screen.Probe, nullptr) << "Xvfb did not start";
    ASSERT_TRUE(Sound.Start(1000)) << "the test's own PulseAudio server did not start";
    StartProgram();
  }

  // The program on the test's server, its preferences (the chosen input) in its own folder.
  void StartProgram() {
    QProcessEnvironment environment = ProgramEnvironment(Screen);
    environment.insert("PULSE_SERVER", Sound.Address());
    ASSERT_TRUE(WorkDir.isValid());
    environment.insert("XDG_CONFIG_HOME", WorkDir.filePath("config"));
    Program.setProcessEnvironment(environment);
    Program.setWorkingDirectory(WorkDir.path());
    Program.start(TAVRIC_PROGRAM, {});
    ASSERT_TRUE(Program.waitForStarted(5000));
  }

  // The desktop preferences' file of the program, as QSettings keeps it.
  [[nodiscard]] QString PreferencesFile() const { return WorkDir.filePath("config/Tavric/Tavric.conf"); }

  // Closes the window and answers what the program said on stderr.
  std::string Close(XWindowProbe::WindowId window) {
    Screen.Probe->SendDeleteWindow(window);
    EXPECT_TRUE(Program.waitForFinished(5000));
    EXPECT_EQ(Program.exitCode(), 0);
    return Program.readAllStandardError().toStdString();
  }

  void TearDown() override {
    if (Program.state() != QProcess::NotRunning) {
      Program.kill();
      Program.waitForFinished();
    }
  }

  // How long until the window shows one of `readouts`; `limit` and more when it never does.
  std::chrono::milliseconds TimeUntilShown(XWindowProbe::WindowId window,
                                           std::initializer_list<QImage> readouts,
                                           std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    while (Clock::now() - start <= limit) {
      const QImage image = Screen.Probe->WindowImage(window);
      for (const QImage& readout : readouts) {
        if (Contains(image, readout))
          return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      }
      std::this_thread::sleep_for(100ms);
    }
    return limit + 1ms;
  }

  VirtualScreen Screen;
  PrivateSoundServer Sound;
  QTemporaryDir WorkDir;
  QProcess Program;
};

TEST_F(LostInputE2e, SaysNoInputWhenTheServerDiesAndReadsTheNewToneWhenItIsBack) {
  const XWindowProbe::WindowId window = AwaitMainWindow(Screen);
  ASSERT_NE(window, 0u) << "no window titled " << MainWindowTitle;
  // 1.000 kHz, or 999.5 Hz ("1000") with one exit fewer where the second begins elsewhere in the tone.
  EXPECT_LE(TimeUntilShown(window, {Readout("1.000", 'k'), Readout("1000", ' ')}, 15s), 15s)
      << "the read-out never showed 1.000 kHz";

  Sound.Kill();
  DisplayStatus noInput;
  noInput.NoInput = true;
  const auto noticed = TimeUntilShown(window, {Readout("", ' ', noInput)}, 3s);
  EXPECT_LE(noticed, 3s) << "no \"No input\" within 3 s";

  ASSERT_TRUE(Sound.Start(440)) << "the server did not start again";
  // 440 Hz, or 439.5 Hz, which reads "440" too.
  const auto resumed = TimeUntilShown(window, {Readout("440", ' ')}, 10s);
  EXPECT_LE(resumed, 10s) << "the read-out never showed the new tone";
  RecordProperty("NoInputShownAfterMs", static_cast<int>(noticed.count()));
  RecordProperty("NewToneShownAfterMs", static_cast<int>(resumed.count()));

  Screen.Probe->SendDeleteWindow(window);
  ASSERT_TRUE(Program.waitForFinished(5000));
  EXPECT_EQ(Program.exitCode(), 0);
  // One line of ours for the outage, and nothing of the sound libraries'.
  const QByteArray errors = Program.readAllStandardError();
  EXPECT_EQ(errors.count("tavric: sound input lost: "), 1) << errors.toStdString();
  EXPECT_TRUE(errors.contains("tavric: sound input lost: The sound system is not available.\n"))
      << "PortAudio's stream did not report its end: " << errors.toStdString();
  for (const char* library : {"ALSA lib", "Expression '", "PaAlsa", "PulseAudio:"})
    EXPECT_FALSE(errors.contains(library)) << errors.toStdString();
}

// tavric-count's live input on the same server: when the server dies, it ends with what it
// counted, a line that says the input was lost, and status 2.
TEST_F(LostInputE2e, TavricCountSaysTheInputWasLostAndFails) {
  Program.kill();
  Program.waitForFinished();
  QProcess count;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("PULSE_SERVER", Sound.Address());
  count.setProcessEnvironment(environment);
  // Through the shell, so that a sanitizer build's child gets its settings.
  count.start("/bin/sh", {"-c", QString::fromStdString(Testing::ChildSanitizerSettings() + "exec '" +
                                                       TAVRIC_COUNT_PROGRAM + "' --device")});
  ASSERT_TRUE(count.waitForStarted(5000));
  const auto start = Clock::now();
  QByteArray lines;
  while (lines.count('\n') < 2 && Clock::now() - start < 15s) {
    count.waitForReadyRead(500);
    lines += count.readAllStandardOutput();
  }
  ASSERT_GE(lines.count('\n'), 2) << "no readings from the server";
  Sound.Kill();
  ASSERT_TRUE(count.waitForFinished(15000)) << "tavric-count did not end when its input went away";
  EXPECT_EQ(count.exitStatus(), QProcess::NormalExit);
  const std::string errors = count.readAllStandardError().toStdString();
  EXPECT_EQ(count.exitCode(), 2) << errors;
  EXPECT_THAT(errors, testing::HasSubstr(" seconds of input, ")) << errors;
  EXPECT_THAT(errors, testing::HasSubstr(": input lost: ")) << errors;
  for (const char* library : {"ALSA lib", "Expression '", "PaAlsa"})
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr(library))) << errors;
}

// A window started before its sound server (a login autostart) says "No input" and measures
// once the server is up.
class StartedBeforeTheServerE2e : public LostInputE2e {
 protected:
  void SetUp() override {
    TAVRIC_REQUIRE_AUDIO_RIG();
    ASSERT_NE(Screen.Probe, nullptr) << "Xvfb did not start";
    StartProgram();
  }
};

TEST_F(StartedBeforeTheServerE2e, SaysNoInputAndMeasuresOnceTheServerIsUp) {
  const XWindowProbe::WindowId window = AwaitMainWindow(Screen);
  ASSERT_NE(window, 0u) << "no window titled " << MainWindowTitle;
  DisplayStatus noInput;
  noInput.NoInput = true;
  EXPECT_LE(TimeUntilShown(window, {Readout("", ' ', noInput)}, 3s), 3s) << "no \"No input\"";
  std::this_thread::sleep_for(3s);
  ASSERT_TRUE(Sound.Start(1000)) << "the test's own PulseAudio server did not start";
  EXPECT_LE(TimeUntilShown(window, {Readout("1.000", 'k'), Readout("1000", ' '), Readout("1.001", 'k')}, 12s),
            12s)
      << "the read-out never showed the tone";
  const std::string errors = Close(window);
  EXPECT_THAT(errors, testing::HasSubstr("tavric: no sound input: ")) << errors;
}

// With an input chosen, a restart of the server brings the same source back: the window goes on
// measuring it, with no box that waits for the user, and the choice stays.
TEST_F(LostInputE2e, AShortRestartKeepsTheChosenInputWithoutABox) {
  // The server's source, chosen before the program started.
  {
    QSettings preferences(PreferencesFile(), QSettings::IniFormat);
    preferences.setValue("Input/Device", QString(SinkName) + ".monitor");
  }
  Program.kill();
  Program.waitForFinished();
  StartProgram();
  const XWindowProbe::WindowId window = AwaitMainWindow(Screen);
  ASSERT_NE(window, 0u) << "no window titled " << MainWindowTitle;
  EXPECT_LE(TimeUntilShown(window, {Readout("1.000", 'k'), Readout("1000", ' '), Readout("1.001", 'k')}, 15s),
            15s);

  Sound.Kill();
  DisplayStatus noInput;
  noInput.NoInput = true;
  EXPECT_LE(TimeUntilShown(window, {Readout("", ' ', noInput)}, 4s), 4s) << "no \"No input\"";
  std::this_thread::sleep_for(5s);
  ASSERT_TRUE(Sound.Start(440)) << "the server did not start again";
  EXPECT_LE(TimeUntilShown(window, {Readout("440", ' '), Readout("439", ' '), Readout("441", ' ')}, 12s), 12s)
      << "the read-out never showed the new tone";

  const std::string errors = Close(window);
  EXPECT_EQ(QSettings(PreferencesFile(), QSettings::IniFormat).value("Input/Device").toString(),
            QString(SinkName) + ".monitor");
  EXPECT_THAT(errors, testing::HasSubstr("tavric: sound input lost: ")) << errors;
  EXPECT_THAT(errors,
              testing::HasSubstr("tavric: the input " + std::string(SinkName) + ".monitor is missing"))
      << errors;
}

}  // namespace
}  // namespace Tavric
