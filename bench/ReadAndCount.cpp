// The floor under tavric-count on one thread: a WAV file's samples (16-bit mono) read a second at
// a time into one aligned buffer and counted, and nothing else: no decoder library, no readings,
// no output but the total. bench/cli-speed.sh times it beside tavric-count and cat.
// Usage: bench_read_count FILE.wav

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "measurement/BufferAnalysis.h"

namespace {

using namespace Tavric;

// Leaves `descriptor` at the first sample of the "data" chunk; false when there is none.
bool SeekToSamples(int descriptor) {
  std::array<char, 12> riff{};
  if (read(descriptor, riff.data(), riff.size()) != 12 || std::memcmp(riff.data(), "RIFF", 4) != 0)
    return false;
  for (;;) {
    std::array<char, 8> chunk{};
    if (read(descriptor, chunk.data(), chunk.size()) != 8) return false;
    uint32_t size = 0;
    std::memcpy(&size, chunk.data() + 4, sizeof size);
    if (std::memcmp(chunk.data(), "data", 4) == 0) return true;
    if (lseek(descriptor, size + (size & 1), SEEK_CUR) < 0) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int descriptor = argc == 2 ? open(argv[1], O_RDONLY) : -1;
  if (descriptor < 0 || !SeekToSamples(descriptor)) {
    std::fputs("usage: bench_read_count FILE.wav (16-bit mono)\n", stderr);
    return 2;
  }
  alignas(64) static std::array<int16_t, DefaultSampleRate> second;
  MeasurementState state;
  int64_t crossings = 0;
  while (read(descriptor, second.data(), sizeof second) == sizeof second) {
    crossings += CountSamples(reinterpret_cast<const std::byte*>(second.data()), 100, state).CrossingCount;
  }
  std::printf("%lld\n", static_cast<long long>(crossings));
}
