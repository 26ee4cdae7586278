#pragma once

// The inputs a user can choose, and how to open the one chosen: the system's default input
// first, then the sound server's sources, then PortAudio's input devices. PortAudio reaches
// the server only through its "pulse" (or "default") device, which records from the source
// named in PULSE_SOURCE.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/ServerSources.h"
#include "platform/wavein/PortAudioWaveIn.h"

namespace Tavric {

enum class InputKind {
  SystemDefault,  // PortAudio's default input, with the server's default source
  ServerSource,
  PortAudioDevice,
};

struct InputDevice {
  InputKind Kind = InputKind::SystemDefault;
  std::string Name;                 // what a user types to choose it; "default" for the system's default
  std::string Description;          // for people
  int Channels = 0;                 // 0 when unknown
  uint32_t DeviceId = WAVE_MAPPER;  // the wave-input device that records it
};

inline constexpr std::string_view SystemDefaultName = "default";

[[nodiscard]] std::vector<InputDevice> ListInputs(const std::vector<PortAudioWaveIn::Input>& portAudio,
                                                  const ServerSourceList& server);
// The list as it stands now.
[[nodiscard]] std::vector<InputDevice> ListInputs(const PortAudioWaveIn& api);

// The entry named `text`, or numbered `text` (0 first); nothing when none is.
[[nodiscard]] std::optional<size_t> FindInput(std::span<const InputDevice> inputs, std::string_view text);

// One line per input: its number, name and description, aligned.
[[nodiscard]] std::string InputListText(std::span<const InputDevice> inputs);

// What a program says when `text` names none of `inputs`: that, then the list.
[[nodiscard]] std::string UnknownInputText(std::string_view text, std::span<const InputDevice> inputs);

// Points the sound server's client library at the source of `input` (for a server source) or
// back at what the environment said at the first call (for anything else). Call it before
// opening the input; it changes the environment, so call it from one thread.
void RouteServerSource(const InputDevice& input);

}  // namespace Tavric
