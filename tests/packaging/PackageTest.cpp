// The Debian package as CPack makes it, the files that go into it, and the bash completion.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "TavricVersion.h"
#include "support/RunCommand.h"

namespace Tavric {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// The build and source trees from which the commands below read their files.
const std::string Build = TAVRIC_BINARY_DIR;
const std::string Source = TAVRIC_SOURCE_DIR;

class Package : public testing::Test {
 protected:
  // The process id keeps concurrent runs apart. Clearing the directory first removes what an
  // earlier run with the same id left behind.
  Package() : Dir(fs::temp_directory_path() / ("tavric-package-" + std::to_string(getpid()))) {
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  ~Package() override { fs::remove_all(Dir); }

  fs::path Dir;
};

TEST_F(Package, HoldsTheProgramsManualPagesCompletionAndDesktopFiles) {
  const CommandOutcome made =
      RunCommand("cpack -G DEB --config '" + Build + "/CPackConfig.cmake' -B '" + Dir.string() + "'");
  ASSERT_EQ(made.Status, 0) << made.Out << made.Err;
  const fs::path deb = Dir / (std::string("tavric_") + TavricVersion + "_amd64.deb");
  ASSERT_TRUE(fs::exists(deb)) << made.Out;

  // Each line of the listing ends with a path, after the mode, the owner, the size, the date and
  // the time.
  const CommandOutcome contents = RunCommand("dpkg-deb --contents '" + deb.string() + "'");
  ASSERT_EQ(contents.Status, 0) << contents.Err;
  const char* const files[] = {
      "./usr/bin/tavric",
      "./usr/bin/tavric-count",
      "./usr/bin/tavric-display",
      "./usr/lib/x86_64-linux-gnu/tavric/tavric-count-live.so",
      "./usr/share/applications/tavric.desktop",
      "./usr/share/metainfo/io.github.tavric.Tavric.metainfo.xml",
      "./usr/share/man/man1/tavric.1.gz",
      "./usr/share/man/man1/tavric-count.1.gz",
      "./usr/share/man/man1/tavric-display.1.gz",
      "./usr/share/bash-completion/completions/tavric-count",
      "./usr/share/icons/hicolor/scalable/apps/tavric.svg",
      "./usr/share/icons/hicolor/16x16/apps/tavric.png",
      "./usr/share/icons/hicolor/48x48/apps/tavric.png",
      "./usr/share/icons/hicolor/256x256/apps/tavric.png",
      "./usr/share/doc/tavric/copyright",
      "./usr/share/doc/tavric/changelog.gz",
  };
  for (const char* file : files) {
    // The leading space and the newline demand the whole path, so "./usr/bin/tavric" cannot match
    // inside "./usr/bin/tavric-count".
    EXPECT_THAT(contents.Out, HasSubstr(std::string(" ") + file + "\n")) << file;
  }
  // The programs are executable by everyone and owned by root.
  EXPECT_TRUE(
      std::regex_search(contents.Out, std::regex(R"(-rwxr-xr-x root/root +\d+ \S+ \S+ ./usr/bin/tavric\n)")))
      << contents.Out;

  // Prints the fields asked for as "Name: value" lines.
  const CommandOutcome control = RunCommand("dpkg-deb --field '" + deb.string() +
                                            "' Package Version Architecture Section Depends Maintainer");
  ASSERT_EQ(control.Status, 0) << control.Err;
  EXPECT_THAT(control.Out, HasSubstr("Package: tavric\n"));
  EXPECT_THAT(control.Out, HasSubstr(std::string("Version: ") + TavricVersion + "\n"));
  EXPECT_THAT(control.Out, HasSubstr("Architecture: amd64\n"));
  EXPECT_THAT(control.Out, HasSubstr("Section: electronics\n"));
  EXPECT_THAT(control.Out, HasSubstr("Maintainer: "));
  // Computed from the binaries' shared libraries.
  for (const char* library : {"libc6 (>=", "libqt6widgets6", "libportaudio2", "libsndfile1"}) {
    EXPECT_THAT(control.Out, HasSubstr(library)) << control.Out;
  }
}

TEST(PackageFiles, MetainfoAndDesktopEntryPassTheirValidators) {
  const std::string metainfo = Build + "/packaging/io.github.tavric.Tavric.metainfo.xml";
  // --no-net keeps the validator off the network.
  const CommandOutcome appstream = RunCommand("appstreamcli validate --no-net --no-color '" + metainfo + "'");
  EXPECT_EQ(appstream.Status, 0) << appstream.Out << appstream.Err;
  // Even an information line fails the test, not only errors and warnings.
  EXPECT_THAT(appstream.Out, Not(testing::ContainsRegex("^[EWI]: "))) << appstream.Out;
  // The metainfo must list a release for the version being built.
  EXPECT_THAT(ReadWholeFile(metainfo), HasSubstr(std::string("<release version=\"") + TavricVersion + "\""));

  const CommandOutcome desktop = RunCommand("desktop-file-validate '" + Source + "/src/ui/tavric.desktop'");
  EXPECT_EQ(desktop.Status, 0);
  // Success alone is not enough: any output, including a warning, fails.
  EXPECT_EQ(desktop.Out + desktop.Err, "");
}

// Each option the programs list in --help is in their manual page.
TEST(PackageFiles, ManualPagesListEveryOptionOfTheHelp) {
  // The programs and their pages pair up by index.
  const std::string programs[] = {TAVRIC_COUNT_PATH, TAVRIC_PROGRAM, TAVRIC_DISPLAY_TOOL};
  const std::string pages[] = {"tavric-count.1.gz", "tavric.1.gz", "tavric-display.1.gz"};
  for (int i = 0; i < 3; ++i) {
    // With DISPLAY and WAYLAND_DISPLAY unset, --help runs without a display.
    const CommandOutcome help = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY '" + programs[i] + "' --help");
    ASSERT_EQ(help.Status, 0) << programs[i];
    const CommandOutcome page = RunCommand("zcat '" + Build + "/packaging/" + pages[i] + "'");
    ASSERT_EQ(page.Status, 0) << pages[i];
    // Matches help lines that begin with two spaces and an optional short option such as "-j, ",
    // and captures the long option's name.
    const std::regex option(R"(  (?:-\w, )?--([\w-]+))");
    int options = 0;
    for (auto it = std::sregex_iterator(help.Out.begin(), help.Out.end(), option);
         it != std::sregex_iterator(); ++it, ++options) {
      // The page escapes every hyphen: --help-all is \-\-help\-all.
      const std::string name = "--" + (*it)[1].str();
      std::string escaped;
      for (const char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_THAT(page.Out, HasSubstr(escaped)) << pages[i];
    }
    // At least two matches, so a help whose layout the pattern no longer finds cannot pass with
    // nothing checked.
    EXPECT_GE(options, 2) << help.Out;
    // The page's header must carry the version, followed by a quote.
    EXPECT_THAT(page.Out, HasSubstr(std::string(" ") + TavricVersion + "\"")) << pages[i];
  }
}

// Completion as bash runs it for "tavric-count WORDS...": the last word is the one completed.
std::string Complete(const std::string& words, const fs::path& directory) {
  const std::string line = std::string(TAVRIC_COUNT_PATH) + " " + words;
  // Sources bash-completion, then the script as $0. It sets COMP_LINE, COMP_POINT, COMP_WORDS and
  // COMP_CWORD from the line passed as $1, then calls _tavric_count. A trailing space adds an
  // empty word, so the completion starts a new word. The cd lets file completion see the
  // directory's files.
  const CommandOutcome run =
      RunCommand("cd '" + directory.string() +
                 "' && bash -c 'source /usr/share/bash-completion/bash_completion; source \"$0\"; "
                 "COMP_LINE=\"$1\"; COMP_POINT=${#1}; read -ra COMP_WORDS <<< \"$1\"; "
                 "[[ $1 == *\" \" ]] && COMP_WORDS+=(\"\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                 "_tavric_count \"${COMP_WORDS[0]}\"; printf \"%s\\n\" \"${COMPREPLY[@]}\"' '" +
                 Source + "/packaging/tavric-count.bash-completion' '" + line + "'");
  EXPECT_EQ(run.Status, 0) << run.Err;
  return run.Out;
}

TEST_F(Package, BashCompletesTheOptionsOfTheHelpAndFiles) {
  // An empty file gives file completion one candidate.
  std::ofstream(Dir / "tone.wav") << "";
  EXPECT_EQ(Complete("--t", Dir), "--trigger\n--tsv\n--tau0\n");
  EXPECT_EQ(Complete("--ver", Dir), "--version\n");
  // printf with an empty COMPREPLY still prints its format once, so no candidates show as a lone
  // newline.
  EXPECT_EQ(Complete("--trigger ", Dir), "\n");  // a number of the user's own
  EXPECT_EQ(Complete("-j ", Dir), "\n");
  // The values of the methods' and writers' tables, as the help lists them.
  EXPECT_EQ(Complete("--method ", Dir), "gate\nfit\nreciprocal\nharmonic\nauto\n");
  EXPECT_EQ(Complete("--format c", Dir), "csv\n");
  EXPECT_EQ(Complete("--tsv to", Dir), "tone.wav\n");
  // The inputs of --list-devices, whatever the machine has; the system's default is always there.
  const std::string inputs = Complete("--device ", Dir);
  EXPECT_THAT(inputs, testing::StartsWith("default\n"));
  // "default" must come first and nowhere else.
  EXPECT_EQ(inputs.find("\ndefault\n"), std::string::npos) << "each name once";
  // After --device, a word beginning with -- is completed as an option, not as a device.
  EXPECT_EQ(Complete("--device --sec", Dir), "--seconds\n");
}

}  // namespace
}  // namespace Tavric
