#include "measurement/MeasurementStep.h"

#include "measurement/Averaging.h"

namespace Tavric {

BufferResult AnalyseBuffer(const std::byte* data, int32_t triggerLevel, MeasurementState& state,
                           AveragingState& averaging, char decimalSeparator, double clockScale) {
  return ResultOfCount(CountSamples(data, triggerLevel, state), state, averaging, decimalSeparator,
                       clockScale);
}

BufferResult ResultOfCount(const SampleCount& count, MeasurementState& state, AveragingState& averaging,
                           char decimalSeparator, double clockScale) {
  BufferResult result;
  result.Range = count.Range;
  result.Level = LevelOf(result.Range.MinSample, result.Range.MaxSample);
  result.CrossingCount = count.CrossingCount;
  ComputeFrequency(result.CrossingCount, state);
  // Times 1 leaves every bit as it was. The raw frequency is scaled too, so that a calibration
  // made with the reference on corrects what is left beyond the card's clock.
  state.Latest.Frequency *= clockScale;
  state.Latest.RawFrequency *= clockScale;
  result.Averaged = AddToHistory(averaging, state);
  result.Reading =
      FormatReading(state.Latest.Frequency, result.Averaged, state.Counting.Prescaler, decimalSeparator);
  return result;
}

}  // namespace Tavric
