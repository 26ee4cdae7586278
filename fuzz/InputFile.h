#pragma once

// The fuzzer's input as a file for the readers that take a path: an anonymous file in memory,
// named through /proc/self/fd, rewritten for each input.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace Tavric::Fuzz {

class InputFile {
 public:
  InputFile() : Descriptor(memfd_create("tavric-fuzz", 0)) {
    if (Descriptor < 0) std::abort();
  }
  ~InputFile() { close(Descriptor); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file now holds `data`; its path.
  const std::string& Hold(const uint8_t* data, size_t size) {
    if (ftruncate(Descriptor, 0) != 0) std::abort();
    for (size_t written = 0; written < size;) {
      const ssize_t n = pwrite(Descriptor, data + written, size - written, static_cast<off_t>(written));
      if (n <= 0) std::abort();
      written += static_cast<size_t>(n);
    }
    return Path;
  }

 private:
  int Descriptor;
  std::string Path = "/proc/self/fd/" + std::to_string(Descriptor);
};

}  // namespace Tavric::Fuzz
