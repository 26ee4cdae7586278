// tavric-count's live input is a module: where the program finds it, and what it says without it.

#include "cli/CountCliFixture.h"
#include "support/ChildSanitizer.h"

namespace Tavric {
namespace {

// A copy of the program in a tree of its own, as a relocated installation has it.
TEST_F(CountCli, LiveInputFindsItsModuleWhereInstalledAndSaysWhyWhenItCannot) {
  // The program is copied into a fresh bin directory inside the fixture's Dir, so it looks for its
  // module relative to this copy and not the build tree.
  const fs::path program = Dir / "bin" / "tavric-count";
  fs::create_directories(program.parent_path());
  fs::copy_file(TAVRIC_COUNT_PATH, program);
  const fs::path moduleName = fs::path(TAVRIC_LIVE_MODULE_PATH).filename();
  // The place an installation puts the module is the copy's directory, then the relative path
  // TAVRIC_LIVE_MODULE_FROM_PROGRAM, then the module's file name; lexically_normal folds any "..",
  // so the string matches the one the program prints.
  const fs::path installed =
      (program.parent_path() / TAVRIC_LIVE_MODULE_FROM_PROGRAM / moduleName).lexically_normal();
  // Each run goes through the sanitizer settings and `timeout 20`, so a hung child ends the test
  // rather than stalling it.
  const auto run = [&program](const std::string& arguments) {
    return RunCommand(Testing::ChildSanitizerSettings() + "timeout 20 '" + program.string() + "' " +
                      arguments);
  };

  // Counting a file needs no module, so this must work before any module exists.
  const CommandOutcome counted = run("'" + Write("tone.wav", Sine(1000, 10000, 2)) + "'");
  EXPECT_EQ(counted.Status, 0) << counted.Err;
  EXPECT_EQ(counted.Out, "1.000 kHz\n1.000 kHz\n") << "a file is counted without the module";

  // Each live option fails alike: status 2, nothing on stdout, and the installed path named twice,
  // the second time in the loader's own reason.
  for (const char* arguments : {"--list-devices", "--device", "--device 0 --seconds 1"}) {
    const CommandOutcome missing = run(arguments);
    EXPECT_EQ(missing.Status, 2) << arguments;
    EXPECT_EQ(missing.Out, "") << arguments;
    EXPECT_EQ(missing.Err, "tavric-count: live input needs " + installed.string() +
                               ", which cannot be loaded: " + installed.string() +
                               ": cannot open shared object file: No such file or directory\n")
        << arguments;
  }

  // Beside the program comes first.
  const fs::path beside = program.parent_path() / moduleName;
  // A non-module beside the program is tried before the installed place; only the start of the
  // message is checked.
  std::ofstream(beside) << "not a module";
  const CommandOutcome broken = run("--list-devices");
  EXPECT_EQ(broken.Status, 2);
  EXPECT_THAT(broken.Err, testing::StartsWith("tavric-count: live input needs " + beside.string() +
                                              ", which cannot be loaded: " + beside.string() + ": "));
  fs::remove(beside);

  // With the real module at the installed place, listing works and starts with the default input.
  fs::create_directories(installed.parent_path());
  fs::copy_file(TAVRIC_LIVE_MODULE_PATH, installed);
  const CommandOutcome listed = run("--list-devices");
  EXPECT_EQ(listed.Status, 0) << listed.Err;
  EXPECT_THAT(listed.Out, testing::StartsWith("  0  default  "));
}

}  // namespace
}  // namespace Tavric
