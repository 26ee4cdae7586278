#pragma once

// A pipe that tavric-count writes its lines into, full at first, so the counter stays in its
// first write, as behind a reader that has stalled, until the test starts reading.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace Tavric {

class BlockedOutput {
 public:
  BlockedOutput() {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("no pipe");
    Read = ends[0];
    const int size = fcntl(ends[1], F_SETPIPE_SZ, 4096);
    const std::string padding(static_cast<size_t>(size), '#');
    if (write(ends[1], padding.data(), padding.size()) != size) throw std::runtime_error("pipe not filled");
    Padding = static_cast<size_t>(size);
    Out = fdopen(ends[1], "w");
  }
  BlockedOutput(const BlockedOutput&) = delete;
  BlockedOutput& operator=(const BlockedOutput&) = delete;
  ~BlockedOutput() {
    CloseWriteEnd();
    close(Read);
  }

  // Once another process holds the write end: the reads below end when it does.
  void CloseWriteEnd() {
    if (Out != nullptr) std::fclose(Out);
    Out = nullptr;
  }

  // Reads until `count` lines have come after the padding, or the writers are gone.
  std::string Lines(int count) {
    while (std::count(Text.begin(), Text.end(), '\n') < count) {
      char chunk[256];
      const ssize_t got = read(Read, chunk, sizeof chunk);
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        if (Padding > 0) {
          --Padding;
        } else {
          Text += chunk[i];
        }
      }
    }
    return Text;
  }
  std::string All() { return Lines(std::numeric_limits<int>::max()); }

  std::FILE* Out = nullptr;

 private:
  int Read = -1;
  size_t Padding = 0;
  std::string Text;
};

}  // namespace Tavric
