/*
 * Builds the list of inputs a user can choose from, in a fixed order: the system's default first,
 * then one entry per sound server source, then one per PortAudio device. Server sources are listed
 * only when some PortAudio device can record from the server, and they all share that device's id.
 * FindInput resolves a typed name or number against that list, and InputListText and
 * UnknownInputText present it. RouteServerSource sets or restores PULSE_SOURCE so that the chosen
 * server source is what the shared device records.
 */
#include "platform/devices/InputDevices.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace Tavric {

namespace {

constexpr std::string_view SourceVariable = "PULSE_SOURCE";

// The PortAudio device through which the server's sources are recorded.
std::optional<uint32_t> ServerDevice(const std::vector<PortAudioWaveIn::Input>& portAudio) {
  // "pulse" is tried before "default". The index of the first device with that name becomes the
  // DeviceId of every server source.
  for (const std::string_view name : {"pulse", "default"}) {
    const auto it = std::find_if(portAudio.begin(), portAudio.end(),
                                 [name](const PortAudioWaveIn::Input& input) { return input.Name == name; });
    if (it != portAudio.end()) return static_cast<uint32_t>(it - portAudio.begin());
  }
  return std::nullopt;
}

std::string ChannelsText(int channels) {
  return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

}  // namespace

std::vector<InputDevice> ListInputs(const std::vector<PortAudioWaveIn::Input>& portAudio,
                                    const ServerSourceList& server) {
  std::vector<InputDevice> inputs;
  std::string defaultText = "the system's default input";
  // When the server gave no default source, the description stays plain, without the "(now ...)"
  // part.
  if (!server.DefaultSource.empty()) defaultText += " (now " + server.DefaultSource + ")";
  inputs.push_back({InputKind::SystemDefault, std::string(SystemDefaultName), defaultText, 0, WAVE_MAPPER});
  // Without such a device nothing could record a server source, so none are listed.
  if (const auto device = ServerDevice(portAudio)) {
    for (const ServerSource& source : server.Sources) {
      inputs.push_back({InputKind::ServerSource, source.Name,
                        source.Description + ", sound server source, " + ChannelsText(source.Channels),
                        source.Channels, *device});
    }
  }
  // A PortAudio device's DeviceId is its position in PortAudio's own list, not its position in the
  // combined list.
  for (size_t id = 0; id < portAudio.size(); ++id) {
    const PortAudioWaveIn::Input& input = portAudio[id];
    inputs.push_back({InputKind::PortAudioDevice, input.Name,
                      input.HostApi + " device, " + ChannelsText(input.Channels), input.Channels,
                      static_cast<uint32_t>(id)});
  }
  return inputs;
}

std::vector<InputDevice> ListInputs(const PortAudioWaveIn& api) {
  return ListInputs(api.Inputs(), ListServerSources());
}

std::optional<size_t> FindInput(std::span<const InputDevice> inputs, std::string_view text) {
  const auto named = std::find_if(inputs.begin(), inputs.end(),
                                  [text](const InputDevice& input) { return input.Name == text; });
  // A name match wins over a number: if an input is named "2", typing "2" chooses it rather than
  // entry 2.
  if (named != inputs.end()) return static_cast<size_t>(named - inputs.begin());
  size_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  // The whole text must parse as a number and be in range. For example, "1x" fails because parsing
  // stops at 'x', and "7" fails when there are only five entries.
  if (error == std::errc() && end == text.data() + text.size() && !text.empty() && index < inputs.size())
    return index;
  return std::nullopt;
}

std::string InputListText(std::span<const InputDevice> inputs) {
  size_t width = 0;
  for (const InputDevice& input : inputs) width = std::max(width, input.Name.size());
  std::string text;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string number = std::to_string(i);
    // Numbers are right-aligned in three columns. Names are padded to the longest name plus two
    // spaces; with a longest name of 9 characters, "default" gets 4 spaces after it.
    text += std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + "  " + inputs[i].Name +
            std::string(width - inputs[i].Name.size() + 2, ' ') + inputs[i].Description + "\n";
  }
  return text;
}

std::string UnknownInputText(std::string_view text, std::span<const InputDevice> inputs) {
  return "no input \"" + std::string(text) + "\"; the inputs are:\n" + InputListText(inputs);
}

void RouteServerSource(const InputDevice& input) {
  // The value is captured only at the first call, before this function has changed anything, so
  // later calls restore what the process started with.
  static const std::optional<std::string> original = [] {
    const char* value = std::getenv(SourceVariable.data());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }();
  if (input.Kind == InputKind::ServerSource) {
    setenv(SourceVariable.data(), input.Name.c_str(), 1);
  } else if (original) {
    setenv(SourceVariable.data(), original->c_str(), 1);
  } else {
    unsetenv(SourceVariable.data());
  }
}

}  // namespace Tavric
