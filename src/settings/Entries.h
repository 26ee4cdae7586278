#pragma once

// The Prescaler and Calibrate commands: one-line entries that set the prescaler's ratio or the
// calibration factor and start the averaging history afresh.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "measurement/MeasurementState.h"
#include "platform/dialogs/Dialogs.h"

namespace Tavric {

inline constexpr const char* PrescalerPrompt = "Enter prescaler value : ";
inline constexpr const char* CalibrationPrompt = "Calibration, enter the exact frequency in Hz : ";
inline constexpr const char* PrescalerInvalidText = "Prescaler : entry not valid";
inline constexpr const char* CalibrationInvalidText = "Calibration : entry not valid";
inline constexpr const char* CalibrationNoFrequencyText =
    "Calibration : no frequency measured yet (division by zero)";

// Raised by a calibration against a zero RawFrequency; the application-wide error box shows it.
class CalibrationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The calibration entry: blanks around it are dropped; a point or a comma (at most one) is the
// decimal separator whatever the locale; any other character makes it invalid. Nothing for an
// invalid text; the value may be 0.
[[nodiscard]] std::optional<double> ParseCalibrationEntry(std::string_view text, char decimalSeparator);

void PrescalerMenuClick(Dialogs& dialogs, MeasurementState& state, AveragingState& averaging,
                        const std::string& appTitle);

// Throws CalibrationError when RawFrequency is 0; nothing is changed then.
void CalibrateMenuClick(Dialogs& dialogs, MeasurementState& state, AveragingState& averaging,
                        const std::string& appTitle, char decimalSeparator);

}  // namespace Tavric
