// The prescaler and calibration entries on any text: an entry is taken only when it leaves the
// counting within its range, else the error box says why.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Require.h"
#include "measurement/CountingLimits.h"
#include "measurement/MeasurementState.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "settings/Entries.h"

using Tavric::Fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char separator : {'.', ','}) {
    static_cast<void>(Tavric::ParseCalibrationEntry(text, separator));

    Tavric::MeasurementState state;
    Tavric::AveragingState averaging;
    state.Latest.RawFrequency = 1000;
    {
      Tavric::ScriptedDialogs dialogs;
      dialogs.AnswerInput(text);
      dialogs.AnswerMessage(Tavric::ModalResult::mrOk);  // for the error box, if one is shown
      Tavric::PrescalerMenuClick(dialogs, state, averaging, "Tavric");
    }
    {
      Tavric::ScriptedDialogs dialogs;
      dialogs.AnswerInput(text);
      dialogs.AnswerMessage(Tavric::ModalResult::mrOk);
      Tavric::CalibrateMenuClick(dialogs, state, averaging, "Tavric", separator);
    }
    Require(Tavric::PrescalerValid(state.Counting.Prescaler), "the prescaler is valid");
    Require(Tavric::WithinCountingRange(state.Counting.Prescaler, state.Counting.CalibrationFactor),
            "prescaler and factor stay within the counting range");
  }
  return 0;
}
