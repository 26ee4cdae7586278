// tavric-count: the measurement of the Tavric window run over recordings, one line per second.

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"

int main(int argc, char** argv) {
  using namespace Tavric;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseCountOptions(arguments);
  if (!parsed.Message.empty()) {
    std::fputs(parsed.Message.c_str(), stdout);
    return 0;
  }
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "tavric-count: %s\n", parsed.Error.c_str());
    return 2;
  }

  MeasurementState state;
  state.MeasureEnabled = true;
  const auto scratch = std::make_unique<AnalysisScratch>();
  AveragingState averaging;
  OutputBuffer out(stdout);
  int status = 0;
  for (const std::string& path : parsed.Options.Files) {
    const FileCount count = CountFile(path, parsed.Options, state, *scratch, averaging, out);
    // Lines of this file go out before what is said about it on stderr.
    const bool written = out.Flush();
    if (!count.Error.empty()) {
      std::fprintf(stderr, "tavric-count: %s: %s\n", path.c_str(), count.Error.c_str());
      status = 2;
    } else if (!count.Note.empty()) {
      std::fprintf(stderr, "tavric-count: %s: %s\n", path.c_str(), count.Note.c_str());
    }
    if (!written) {
      std::fputs("tavric-count: cannot write the output\n", stderr);
      return 1;
    }
  }
  return status;
}
