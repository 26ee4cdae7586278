#pragma once

// The settings file: three lines "C<factor>", "P<prescaler>", "T<trigger level>" with CR LF.

#include <cstddef>
#include <cstdint>
#include <string>

#include "measurement/MeasurementState.h"

namespace Tavric {

inline constexpr const char* SettingsFileName = "Pelmor.set";

// The absolute name of the settings file in the current directory. Taken once at start-up,
// so that a later change of directory (a file chooser may make one) cannot move the file.
[[nodiscard]] std::string ResolveSettingsPath();

// The file holds three short lines; what lies beyond this is not read.
inline constexpr std::size_t SettingsReadLimit = 64 * 1024;

// Reads the file if it exists. Each C, P or T line sets its value, or its default (C 1.0,
// P 1, T 1) when the text does not convert or the line runs past the read limit; the last line
// of a tag decides. A prescaler below 1 reads as 1, a trigger level is held within its range,
// and a calibration factor that puts the prescaler times the factor past its limit reads as
// 1.0. Other lines are ignored. Never reports anything. Temporary files that a crashed save left
// beside the file are removed.
// False when the file is there but could not be read as a file (no read permission, a FIFO, a
// device): its values would be lost, so it must not be replaced at close.
[[nodiscard]] bool LoadSettings(const std::string& path, MeasurementState& state, int32_t& triggerPosition,
                                char decimalSeparator);

// Replaces the file with the three lines (see TextFile's replacement for links, mode and
// permissions); a failed write leaves the old file and is not reported.
void SaveSettings(const std::string& path, const MeasurementState& state, int32_t triggerPosition,
                  char decimalSeparator);

}  // namespace Tavric
