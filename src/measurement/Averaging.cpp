/*
 * Keeps a ten-entry sliding window of calibrated and raw frequencies, dropping the oldest once it
 * is full.
 */
#include "measurement/Averaging.h"

namespace Tavric {

bool AddToHistory(AveragingState& averaging, MeasurementState& state) {
  auto& history = averaging.History;
  if (averaging.HistoryCount >= HistoryLength) {
    // Once full, every entry moves down one place, so the newest always sits last.
    for (int32_t k = 1; k < HistoryLength; ++k) history[k - 1] = history[k];
    history[HistoryLength - 1] = {state.Latest.Frequency, state.Latest.RawFrequency};
  } else {
    history[averaging.HistoryCount] = {state.Latest.Frequency, state.Latest.RawFrequency};
    ++averaging.HistoryCount;
  }
  // After a ClearHistory, the first nine calls return false even with averaging on.
  if (averaging.AverageSpan != AveragingOn || averaging.HistoryCount < HistoryLength) return false;

  // Summed in order, each partial sum a double, so the mean is the same on every build.
  double frequency = history[0].Frequency;
  double rawFrequency = history[0].RawFrequency;
  for (int32_t k = 1; k < HistoryLength; ++k) {
    frequency += history[k].Frequency;
    rawFrequency += history[k].RawFrequency;
  }
  state.Latest.Frequency = frequency / HistoryLength;
  state.Latest.RawFrequency = rawFrequency / HistoryLength;
  return true;
}

void ClearHistory(AveragingState& averaging) {
  averaging.HistoryCount = 0;
  // Zeroing the entries as well means no stale values remain.
  averaging.History.fill(HistoryEntry{});
}

}  // namespace Tavric
