#pragma once

// Live input is a module of its own, the one part of tavric-count that uses the sound libraries:
// loading them would cost every start several milliseconds, so only live input loads them.

#include "cli/CountOptions.h"

// The module's one exported function: lists the inputs, or counts the one chosen, as `options`
// say; it returns the exit status.
extern "C" __attribute__((visibility("default"))) int TavricCountLive(const Tavric::CountOptions& options);

namespace Tavric {

// Loads the module and runs it. It is looked for beside the program, then where it is installed
// relative to the program; a module that cannot be loaded is said on stderr, with status 2.
[[nodiscard]] int RunLiveInput(const CountOptions& options);

}  // namespace Tavric
