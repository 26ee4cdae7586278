#include "measurement/MeasurementStep.h"

#include "measurement/Averaging.h"

namespace Tavric {

BufferResult AnalyseBuffer(const std::byte* data, int32_t triggerLevel, MeasurementState& state,
                           AveragingState& averaging, char decimalSeparator) {
  BufferResult result;
  result.Range = CopySamples(data, state);
  const std::span<const int16_t> samples(state.AnalysisSamples.data(),
                                         static_cast<size_t>(AnalysisSampleCount(state)));
  result.CrossingCount = CountCrossings(samples, triggerLevel);
  ComputeFrequency(result.CrossingCount, state);
  result.Averaged = AddToHistory(averaging, state);
  result.Reading = FormatReading(state.Frequency, result.Averaged, state.Prescaler, decimalSeparator);
  return result;
}

}  // namespace Tavric
