// tavric-display TEXT PREFIX [--averaging] [--recording] [--comma] [--pad-zeros] [--scale R] -o FILE.png
// (--help, --version)
// Renders one read-out through the program's own renderer and canvas, for docs and eyeballing.

#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "TavricVersion.h"
#include "display/QtCanvas.h"
#include "display/SevenSegment.h"

namespace {

// Printed to stdout for --help, and to stderr with exit status 2 for any command line that does
// not parse.
constexpr const char* Usage =
    "Usage: tavric-display TEXT PREFIX [--averaging] [--recording] [--comma] [--pad-zeros] [--scale R] "
    "-o FILE.png\n"
    "Draws one read-out of the Tavric window into a PNG file through the program's own renderer.\n"
    "\n"
    "  TEXT         the reading text, e.g. 12.345\n"
    "  PREFIX       one character: \" \" for Hz, k, M (any other draws no prefix)\n"
    "  --averaging  show the word Averaging\n"
    "  --recording  show the word Recording\n"
    "  --comma      the reading's decimal separator is a comma\n"
    "  --pad-zeros  short texts get leading zeros instead of blanks\n"
    "  --scale R    draw at device pixel ratio R, above 0 and at most 8 (default 1):\n"
    "               2 draws 904 x 208 pixels, as a screen of that ratio shows the read-out\n"
    "  -o FILE.png  the picture to write\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

// Beyond this the picture only grows, and a typo could ask for gigabytes.
constexpr double MaxScale = 8.0;

struct Options {
  std::string Text;
  char Prefix = ' ';
  bool PadWithZeros = false;
  double Scale = 1.0;
  // Collects --averaging, --recording and --comma, and is passed whole to DrawReading.
  Tavric::DisplayStatus Status;
  std::string Output;
  bool Help = false;
  bool Version = false;
};

// from_chars takes no leading '+' or spaces, and stop == end refuses trailing text such as "2x";
// "nan" parses but fails scale > 0.0, and 0 or 9 fail the range, while "2.5" passes.
bool ParseScale(std::string_view text, double& scale) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, scale);
  return error == std::errc() && stop == end && scale > 0.0 && scale <= MaxScale;
}

// Any bad word fails at once, even after --help; only the need for TEXT, PREFIX and -o is waived
// by --help or --version.
bool ParseArguments(int argc, char** argv, Options& options) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      options.Help = true;
    } else if (arg == "--version") {
      options.Version = true;
    } else if (arg == "--averaging") {
      options.Status.AverageSpan = Tavric::AveragingOn;
    } else if (arg == "--recording") {
      options.Status.RecorderActive = true;
    } else if (arg == "--comma") {
      options.Status.DecimalSeparator = ',';
    } else if (arg == "--pad-zeros") {
      options.PadWithZeros = true;
    } else if (arg == "--scale") {
      // The pre-increment takes the next word as the value; when --scale is the last word, i
      // reaches argc and the line is refused.
      if (++i == argc || !ParseScale(argv[i], options.Scale)) {
        return false;
      }
    } else if (arg == "-o") {
      if (++i == argc) {
        return false;
      }
      options.Output = argv[i];
    } else if (arg.starts_with("--")) {
      return false;
    } else if (positional == 0) {
      options.Text = arg;
      ++positional;
    } else if (positional == 1) {
      // The prefix must be a single character, so a space for Hz has to be passed quoted.
      if (arg.size() != 1) {
        return false;
      }
      options.Prefix = arg[0];
      ++positional;
    } else {
      return false;
    }
  }
  return options.Help || options.Version || (positional == 2 && !options.Output.empty());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) {
    std::fputs(Usage, stderr);
    return 2;
  }
  if (options.Help) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (options.Version) {
    std::printf("tavric-display %s\n", Tavric::TavricVersion);
    return 0;
  }
  // Text needs a font database, which needs an application; no window is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Built after the environment is set, as the platform is picked when the application is
  // constructed.
  QGuiApplication app(argc, argv);

  Tavric::QtCanvas canvas(options.Scale);
  Tavric::DrawReading(canvas, options.Text, options.Prefix, options.PadWithZeros, options.Status);
  // The format is given explicitly, so an output name without .png still gets a PNG file.
  if (!canvas.Image().save(QString::fromStdString(options.Output), "PNG")) {
    std::fprintf(stderr, "tavric-display: cannot write %s\n", options.Output.c_str());
    return 1;
  }
  return 0;
}
