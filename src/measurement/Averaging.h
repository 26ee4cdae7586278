#pragma once

#include "measurement/MeasurementState.h"

namespace Tavric {

// Enters Frequency and RawFrequency into the history; with averaging on and a full history
// replaces both by their ten-entry means. Returns whether they are means (`Averaged`).
bool AddToHistory(AveragingState& averaging, MeasurementState& state);

void ClearHistory(AveragingState& averaging);

}  // namespace Tavric
