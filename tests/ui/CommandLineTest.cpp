// Runs the window program where a user meets its command line: in a terminal, with or without a
// desktop session.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "TavricVersion.h"
#include "support/ChildSanitizer.h"
#include "support/RunCommand.h"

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

}  // namespace
}  // namespace Tavric
