// Runs the window program where a user meets its command line: in a terminal, with or without a
// desktop session.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TavricVersion.h"
#include "support/ChildSanitizer.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

namespace Tavric {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

CommandOutcome RunWithoutDisplay(const std::string& arguments) {
  return RunCommand(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") + TAVRIC_PROGRAM +
                    "' " + arguments);
}

TEST(WindowCommandLine, WithoutADisplaySaysSoInOneLine) {
  const CommandOutcome run = RunWithoutDisplay("");
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(
      run.Err,
      "tavric: no display: start it from a desktop session, or use tavric-count for files and live input\n");
}

// A display that is named but cannot be opened ends the same way, after Qt's own warnings.
TEST(WindowCommandLine, ADisplayThatCannotBeOpenedEndsWithStatusOne) {
  const CommandOutcome run = RunCommand(
      std::string("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:9876 '") + TAVRIC_PROGRAM + "'");
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Err, testing::EndsWith("tavric: no display: start it from a desktop session, or use "
                                         "tavric-count for files and live input\n"));
}

TEST(WindowCommandLine, HelpAndVersionNeedNoDisplay) {
  const CommandOutcome help = RunWithoutDisplay("--help");
  EXPECT_EQ(help.Status, 0);
  EXPECT_THAT(help.Out, StartsWith(std::string("Usage: ") + TAVRIC_PROGRAM + " [options]\n"));
  EXPECT_THAT(help.Out, HasSubstr("frequency counter"));
  EXPECT_THAT(help.Out, HasSubstr("  -h, --help "));
  EXPECT_THAT(help.Out, HasSubstr("  -v, --version "));
  EXPECT_EQ(help.Err, "");

  for (const char* option : {"--version", "-v"}) {
    const CommandOutcome version = RunWithoutDisplay(option);
    EXPECT_EQ(version.Status, 0) << option;
    EXPECT_EQ(version.Out, std::string("tavric ") + TavricVersion + "\n") << option;
  }
}

TEST(WindowCommandLine, AnUnknownOptionIsRefusedBeforeTheDisplayIsLookedFor) {
  const CommandOutcome run = RunWithoutDisplay("--volume");
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "tavric: Unknown option 'volume'.\n");
}

// No window is made: the choices go to stderr, as tavric-count lists them.
TEST(WindowCommandLine, AnUnknownDeviceListsTheInputsAndEndsWithStatusTwo) {
  const CommandOutcome run = RunCommand(Testing::ChildSanitizerSettings() +
                                        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '" +
                                        TAVRIC_PROGRAM + "' --device no_such_source");
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Out, "");
  EXPECT_THAT(run.Err, HasSubstr("tavric: no input \"no_such_source\"; the inputs are:\n  0  default "));
}

// A place the SCPI server cannot listen on ends the program before a window is made.
TEST(WindowCommandLine, AnScpiAddressItCannotListenOnEndsWithStatusTwo) {
  const struct {
    const char* Address;
    const char* Message;
  } cases[] = {
      {"localhost:5025",
       "tavric: --scpi must be PORT or ADDR:PORT with an IPv4 address, not \"localhost:5025\"\n"},
      {"192.0.2.1:5025", "tavric: cannot listen on 192.0.2.1:5025: Cannot assign requested address\n"},
  };
  for (const auto& c : cases) {
    const CommandOutcome run = RunCommand(Testing::ChildSanitizerSettings() +
                                          "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '" +
                                          TAVRIC_PROGRAM + "' --scpi " + c.Address);
    EXPECT_EQ(run.Status, 2) << c.Address;
    EXPECT_THAT(run.Err, HasSubstr(c.Message)) << c.Address;
  }
}

std::string FileText(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The desktop entry's command, with the program as built in place of the installed one.
std::string DesktopCommand() {
  std::istringstream entry(FileText(std::string(TAVRIC_SOURCE_DIR) + "/src/ui/tavric.desktop"));
  for (std::string line; std::getline(entry, line);) {
    if (line.rfind("Exec=tavric", 0) == 0) return std::string("'") + TAVRIC_PROGRAM + "'" + line.substr(11);
  }
  ADD_FAILURE() << "the desktop entry has no Exec=tavric line";
  return {};
}

// Started from the desktop menu, a launcher or a terminal in any folder, the window reads and
// writes one settings file: the calibration made in one is there in the other.
TEST(WindowCommandLine, TheDesktopEntryUsesOneSettingsFileFromWhicheverFolderItStarts) {
  TempDir home;
  const std::string config = home.FilePath("config");
  const std::string settings = config + "/Tavric/Pelmor.set";
  const std::string command = DesktopCommand();
  ASSERT_FALSE(command.empty());
  for (const char* folder : {"menu", "terminal"}) {
    std::filesystem::create_directory(home.FilePath(folder));
    if (std::string(folder) == "terminal") {
      // A calibration made in the first run's file, as the window writes it.
      std::ofstream(settings, std::ios::binary) << "C1.5\r\nP3\r\nT500\r\n";
    }
    // SIGTERM closes the window as its close box does, which writes the settings file.
    const CommandOutcome run =
        RunCommand("cd '" + home.FilePath(folder) + "' && " + Testing::ChildSanitizerSettings() +
                   "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + config +
                   "' timeout -s TERM 3 " + command);
    EXPECT_EQ(run.Status, 124) << folder << ": " << run.Err;  // ended by the timeout's signal, not by itself
    EXPECT_FALSE(std::filesystem::exists(home.FilePath(folder) + "/Pelmor.set")) << folder;
    EXPECT_TRUE(std::filesystem::exists(settings)) << folder;
  }
  EXPECT_EQ(FileText(settings), "C1.5\r\nP3\r\nT500\r\n") << "the second run read the first run's file";
}

}  // namespace
}  // namespace Tavric
