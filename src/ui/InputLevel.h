#pragma once

#include <cstdint>

#include "platform/gauge/Gauge.h"

namespace Tavric {

// Shows a buffer's peak on the gauge and colours it by the band the gauge's value falls in.
void ShowInputLevel(TGauge& gauge, int32_t minSample, int32_t maxSample);

}  // namespace Tavric
