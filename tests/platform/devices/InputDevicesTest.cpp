/*
 * Checks how ListInputs builds the numbered input list from the PortAudio devices and the sound
 * server's sources, how FindInput picks an entry by exact name or by index text, and how
 * InputListText lays the list out. The expected order is the system default first, then the server
 * sources, then every PortAudio device.
 */
#include "platform/devices/InputDevices.h"

#include <gmock/gmock.h>

namespace Tavric {
namespace {

// The "pulse" device at index 1 is the device that the server sources are expected to be recorded
// through.
const std::vector<PortAudioWaveIn::Input> PortAudio = {
    {"HDA Intel PCH: ALC892 Analog (hw:0,0)", "ALSA", 2},
    {"pulse", "ALSA", 32},
    {"default", "ALSA", 32},
};
// Two sources with "mic" as the server's default, which the default entry's description names.
const ServerSourceList Server = {{{"line.monitor", "Monitor of Line", 2}, {"mic", "Microphone", 1}}, "mic"};

// The list holds 1 default, 2 sources and 3 devices, so 6 entries. Each source carries DeviceId 1,
// the index of "pulse", while each PortAudio entry keeps its own index, so inputs[5] is device 2.
TEST(InputDevices, DefaultFirstThenServerSourcesThroughPulseThenPortAudioDevices) {
  const auto inputs = ListInputs(PortAudio, Server);
  ASSERT_EQ(inputs.size(), 6u);
  EXPECT_EQ(inputs[0].Kind, InputKind::SystemDefault);
  EXPECT_EQ(inputs[0].Name, "default");
  EXPECT_EQ(inputs[0].DeviceId, WAVE_MAPPER);
  EXPECT_THAT(inputs[0].Description, testing::HasSubstr("(now mic)"));
  EXPECT_EQ(inputs[1].Kind, InputKind::ServerSource);
  EXPECT_EQ(inputs[1].Name, "line.monitor");
  EXPECT_EQ(inputs[1].DeviceId, 1u) << "sources are recorded through the \"pulse\" device";
  EXPECT_EQ(inputs[2].Channels, 1);
  EXPECT_EQ(inputs[3].Kind, InputKind::PortAudioDevice);
  EXPECT_EQ(inputs[3].DeviceId, 0u);
  EXPECT_EQ(inputs[5].DeviceId, 2u);
}

// Without a "pulse" device the list is 1 default plus 1 device.
TEST(InputDevices, WithoutAPulseDeviceTheServerSourcesAreLeftOut) {
  const auto inputs = ListInputs({{"hw", "ALSA", 2}}, Server);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[1].Name, "hw");
  EXPECT_THAT(ListInputs({}, {}), testing::SizeIs(1)) << "the default is always there";
}

// Names match exactly and case-sensitively, so "Mic" fails. A text made only of digits is read as
// a list index, so "6" past the last of 6 entries, "-1", "2x" and "" find nothing. "pulse" is
// found at 4 as the PortAudio device.
TEST(InputDevices, FindsAnInputByNameOrNumber) {
  const auto inputs = ListInputs(PortAudio, Server);
  const struct {
    std::string_view Text;
    std::optional<size_t> Found;
  } cases[] = {
      {"default", 0},
      {"mic", 2},
      {"pulse", 4},
      {"0", 0},
      {"5", 5},
      {"6", std::nullopt},
      {"", std::nullopt},
      {"2x", std::nullopt},
      {"-1", std::nullopt},
      {"Mic", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindInput(inputs, c.Text), c.Found) << c.Text;
}

// Names are padded to the widest name, "default", so the descriptions start in one column, and
// "channel" stays singular for 1.
TEST(InputDevices, ListTextAlignsTheDescriptions) {
  const auto inputs = ListInputs({{"hw", "ALSA", 1}}, {});
  EXPECT_EQ(InputListText(inputs),
            "  0  default  the system's default input\n"
            "  1  hw       ALSA device, 1 channel\n");
}

}  // namespace
}  // namespace Tavric
