#include "measurement/MeasurementStep.h"

#include "measurement/Averaging.h"

namespace Tavric {

BufferResult AnalyseBuffer(const std::byte* data, int32_t triggerLevel, MeasurementState& state,
                           AnalysisScratch& scratch, AveragingState& averaging, char decimalSeparator) {
  BufferResult result;
  result.Range = CopySamples(data, state, scratch);
  result.Level = LevelOf(result.Range.MinSample, result.Range.MaxSample);
  const std::span<const int16_t> samples(scratch.AnalysisSamples.data(),
                                         static_cast<size_t>(AnalysisSampleCount(state)));
  result.CrossingCount = CountCrossings(samples, triggerLevel);
  ComputeFrequency(result.CrossingCount, state);
  result.Averaged = AddToHistory(averaging, state);
  result.Reading =
      FormatReading(state.Latest.Frequency, result.Averaged, state.Counting.Prescaler, decimalSeparator);
  return result;
}

}  // namespace Tavric
