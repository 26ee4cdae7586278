/*
 * Locates, reads and writes the settings file that keeps the calibration factor, the prescaler and
 * the trigger level between runs. The path is built from the working directory. LoadSettings fills
 * the caller's state from one-letter tagged lines and resets a factor that no longer fits the
 * prescaler. SaveSettings writes the three lines back through TextFile's replace-on-close mode.
 */
#include "settings/SettingsFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "measurement/CountingLimits.h"
#include "platform/numbers/Numbers.h"
#include "platform/textfile/TextFile.h"

namespace Tavric {

std::string ResolveSettingsPath() {
  std::vector<char> directory(4096);
  // getcwd fails with ERANGE when the buffer is too short; the buffer then doubles (4096, 8192,
  // ...) until the name fits.
  while (::getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return SettingsFileName;  // no current directory: the bare name is all we have
    directory.resize(directory.size() * 2);
  }
  std::string path = directory.data();
  // A root directory "/" already ends in a slash; any other directory gets one before the file
  // name.
  if (path.back() != '/') path += '/';
  return path + SettingsFileName;
}

bool LoadSettings(const std::string& path, MeasurementState& state, int32_t& triggerPosition,
                  char decimalSeparator) {
  // Leftovers of an interrupted replacement are cleared before anything else, even when the
  // settings file itself is absent.
  RemoveStaleReplacements(path);
  // A missing file is not a failure: the state keeps whatever values it already had.
  if (!FileExists(path)) return true;
  TextFile file;
  file.Assign(path);
  if (file.OpenRead(SettingsReadLimit) != 0) return false;
  std::string line;
  while (file.ReadLine(line)) {
    if (line.empty()) continue;
    // A line cut at the read limit is not the value it would have been: it reads as a bare tag.
    const std::string_view value = file.LineCut() ? std::string_view() : std::string_view(line).substr(1);
    switch (line.front()) {
      case 'C':
        state.Counting.CalibrationFactor = TextToFloat(value, decimalSeparator).value_or(1.0);
        break;
      case 'P':
        state.Counting.Prescaler = std::max(TextToInt(value).value_or(1), PrescalerMin);
        break;
      case 'T':
        triggerPosition = std::max(std::min(TextToInt(value).value_or(1), TriggerLevelMax), TriggerLevelMin);
        break;
      default:
        break;
    }
  }
  file.Close();
  // Checked only after all lines are read, so the C and P lines may come in either order.
  if (!WithinCountingRange(state.Counting.Prescaler, state.Counting.CalibrationFactor))
    state.Counting.CalibrationFactor = 1.0;
  return true;
}

void SaveSettings(const std::string& path, const MeasurementState& state, int32_t triggerPosition,
                  char decimalSeparator) {
  TextFile file;
  file.Assign(path);
  if (file.OpenWrite(WriteMode::ReplaceOnClose) != 0) return;
  file.WriteLine("C" + FormatGeneral(state.Counting.CalibrationFactor, decimalSeparator));
  file.WriteLine("P" + std::to_string(state.Counting.Prescaler));
  file.WriteLine("T" + std::to_string(triggerPosition));
  file.Close();
}

}  // namespace Tavric
