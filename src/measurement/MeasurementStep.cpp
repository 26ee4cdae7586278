#include "measurement/MeasurementStep.h"

#include "measurement/Averaging.h"

namespace Tavric {

BufferResult AnalyseBuffer(const std::byte* data, int32_t triggerLevel, MeasurementState& state,
                           AveragingState& averaging, char decimalSeparator) {
  return ResultOfCount(CountSamples(data, triggerLevel, state), state, averaging, decimalSeparator);
}

BufferResult ResultOfCount(const SampleCount& count, MeasurementState& state, AveragingState& averaging,
                           char decimalSeparator) {
  BufferResult result;
  result.Range = count.Range;
  result.Level = LevelOf(result.Range.MinSample, result.Range.MaxSample);
  result.CrossingCount = count.CrossingCount;
  ComputeFrequency(result.CrossingCount, state);
  result.Averaged = AddToHistory(averaging, state);
  result.Reading =
      FormatReading(state.Latest.Frequency, result.Averaged, state.Counting.Prescaler, decimalSeparator);
  return result;
}

}  // namespace Tavric
