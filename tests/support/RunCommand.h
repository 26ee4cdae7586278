#pragma once

// Runs a shell command line and gathers its exit status and both output streams.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/FileContent.h"

namespace Tavric {

struct CommandOutcome {
  int Status = -1;  // the exit status; -1 when the command ended by a signal
  std::string Out;
  std::string Err;
};

inline CommandOutcome RunCommand(const std::string& command) {
  static std::atomic<int> serial = 0;
  const auto stem = std::filesystem::temp_directory_path() /
                    ("tavric-command-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
  const std::string out = stem.string() + ".out";
  const std::string err = stem.string() + ".err";
  const int raw = std::system(("{ " + command + "; } >'" + out + "' 2>'" + err + "'").c_str());
  CommandOutcome run;
  run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.Out = ReadWholeFile(out);
  run.Err = ReadWholeFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

}  // namespace Tavric
