#pragma once

// The sources of the sound server (PulseAudio, or PipeWire through its PulseAudio interface),
// asked through libpulse.

#include <string>
#include <vector>

namespace Tavric {

struct ServerSource {
  std::string Name;         // e.g. "alsa_input.pci-0000_00_1f.3.analog-stereo"
  std::string Description;  // e.g. "Built-in Audio Analog Stereo"
  int Channels = 0;
};

struct ServerSourceList {
  std::vector<ServerSource> Sources;
  std::string DefaultSource;  // empty when the server named none
};

// Empty when no server answers within a second or two.
[[nodiscard]] ServerSourceList ListServerSources();

}  // namespace Tavric
