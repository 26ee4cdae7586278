#pragma once

// The "Input" menu: the inputs, the system's default first, as radio items; the channel, "Left"
// or "Right"; "Reference on the other channel...", a reference tone of known frequency on the
// channel not chosen; and "Refresh", which asks for the list again. A choice is handed to the
// chooser and remembered in the desktop's preferences (~/.config/Tavric/), not in the settings
// file.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/InputChooser.h"
#include "platform/dialogs/Dialogs.h"

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace Tavric {

class InputMenu : public QObject {
 public:
  // Adds the menu to `parent` (a menu or the menu bar) before `before` and applies the remembered
  // choice, or the default when that input is gone. `changed` runs after each new choice, to
  // reopen the capture.
  InputMenu(QWidget& parent, QAction* before, InputChooser& chooser, std::function<void()> changed);

  // The wave-input device that records the chosen input.
  [[nodiscard]] uint32_t DeviceId() const { return Inputs[Chosen].DeviceId; }
  [[nodiscard]] const InputDevice& ChosenInput() const { return Inputs[Chosen]; }
  [[nodiscard]] uint16_t Channel() const { return ChosenChannel; }
  // The reference's nominal frequency in Hz while it is on.
  [[nodiscard]] std::optional<double> ReferenceHz() const { return Reference; }

  // Turns the reference on at `hz`, or off; `changed` follows.
  void SetReference(std::optional<double> hz);
  // The last nominal frequency entered, on or off; 0 before the first.
  [[nodiscard]] double LastReferenceHz() const { return LastReference; }
  // The reference item's caption with what is known of it, e.g. "5000 Hz, clock -199.96 ppm".
  void ShowReference(const std::string& summary);

  // Back to the system's default input, first channel, as when an input cannot be opened.
  void ChooseDefault();
  // Asks for the list again; true when the chosen input is on it (or the remembered one that was
  // missing at start has come, and is now chosen). When it is not (its sound
  // server restarting, say), the menu and the choice stay as they are, its item says it is
  // missing, and the answer is false: only the user puts another input in its place.
  [[nodiscard]] bool StillThere();

  // The items, for tests: one per input in list order, then the channels, the reference and
  // "Refresh".
  [[nodiscard]] const std::vector<QAction*>& InputItems() const { return Items; }
  QAction* LeftItem = nullptr;
  QAction* RightItem = nullptr;
  QAction* ReferenceItem = nullptr;
  QAction* RefreshItem = nullptr;
  QMenu* Menu = nullptr;

 private:
  void Rebuild(const QString& wanted);
  void Apply();
  void Remember() const;

  InputChooser& Chooser;
  std::function<void()> Changed;
  std::vector<InputDevice> Inputs;
  size_t Chosen = 0;
  // The remembered input when it was not on the list at start (its server not up yet): taken
  // when it comes, unless the user chose another first.
  std::optional<std::string> Awaited;
  uint16_t ChosenChannel = 0;
  std::optional<double> Reference;
  double LastReference = 0;
  std::vector<QAction*> Items;
  QActionGroup* InputGroup = nullptr;
  QAction* ChannelSeparator = nullptr;
};

// Makes the input `name` the remembered choice, as choosing it in the menu does: the next
// window opens it.
void RememberInput(const std::string& name);

inline constexpr const char* ReferencePrompt = "Reference on the other channel, its frequency in Hz : ";
inline constexpr const char* ReferenceInvalidText =
    "Reference : entry not valid (a frequency in Hz above 0 and below half the sample rate)";

// Asks for the reference's nominal frequency, offering `lastHz` (when above 0): a number in the
// program's decimal separator, above 0 and below half of `sampleRate`. Nothing on Cancel or, after
// the error box, on an invalid entry.
[[nodiscard]] std::optional<double> AskReferenceHz(Dialogs& dialogs, const std::string& caption,
                                                   double lastHz, int32_t sampleRate, char decimalSeparator);

}  // namespace Tavric
