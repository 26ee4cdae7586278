// The settings loader on any file: whatever the file holds, the values it leaves are in range.

#include <cstddef>
#include <cstdint>

#include "InputFile.h"
#include "Require.h"
#include "measurement/CountingLimits.h"
#include "measurement/MeasurementState.h"
#include "settings/SettingsFile.h"

using Tavric::Fuzz::Require;

// The file is loaded once with each decimal separator, so text that reads as a number under one
// separator and not the other must still leave every value valid.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tavric::Fuzz::InputFile file;
  const std::string& path = file.Hold(data, size);
  for (const char separator : {'.', ','}) {
    Tavric::MeasurementState state;
    // The trigger starts at 1, a level TriggerLevelValid accepts, so a loader that leaves it
    // untouched still passes the check below.
    int32_t trigger = 1;
    // The memory file exists and is regular for every input, so LoadSettings must answer true
    // whatever its content.
    Require(Tavric::LoadSettings(path, state, trigger, separator), "a regular file is read");
    Require(Tavric::PrescalerValid(state.Counting.Prescaler), "the prescaler is valid");
    Require(Tavric::WithinCountingRange(state.Counting.Prescaler, state.Counting.CalibrationFactor),
            "prescaler and factor stay within the counting range");
    Require(Tavric::TriggerLevelValid(trigger), "the trigger level is within its range");
  }
  return 0;
}
