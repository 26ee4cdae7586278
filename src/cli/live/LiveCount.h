#pragma once

// tavric-count on live input: the chosen input in buffers of one second, counted as files are,
// each line written and flushed as its gate completes, until --seconds have passed or `stop`
// is set (by SIGINT or SIGTERM). The gate under way when it stops is dropped.

#include <atomic>
#include <cstdio>

#include "cli/CountOptions.h"
#include "platform/devices/InputChooser.h"
#include "platform/wavein/WaveIn.h"

namespace Tavric {

// The input chosen from `inputs`, recorded through `api`. The exit status: 0 when input ran until
// it was stopped, 2 for an input that is not there or cannot be opened (said on stderr with the
// choices), 1 when the output cannot be written.
[[nodiscard]] int CountLive(const CountOptions& options, WaveInApi& api, InputChooser& inputs, std::FILE* out,
                            const std::atomic<bool>& stop);

}  // namespace Tavric
