// The live-input module of tavric-count: the one part of it that links the sound libraries.

#include <atomic>
#include <csignal>
#include <cstdio>

#include "cli/LiveModule.h"
#include "cli/live/LiveCount.h"
#include "platform/devices/InputChooser.h"
#include "platform/wavein/PortAudioWaveIn.h"

namespace {

std::atomic<bool> StopRequested{false};

// SIGINT and SIGTERM end live input between two buffers.
void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = [](int) { StopRequested = true; };
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int TavricCountLive(const Tavric::CountOptions& options) {
  using namespace Tavric;
  PortAudioWaveIn soundInput;
  PortAudioInputs inputs(soundInput);
  if (options.ListDevices) {
    if (std::fputs(InputListText(inputs.Inputs()).c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      std::fputs("tavric-count: cannot write the output\n", stderr);
      return 1;
    }
    return 0;
  }
  StopOnSignals();
  // What the sound libraries print goes nowhere; CountLive's lines keep the stream they had.
  if (std::FILE* null = std::fopen("/dev/null", "w")) stderr = null;
  return CountLive(options, soundInput, inputs, stdout, StopRequested);
}
