#pragma once

// The "Input" menu: the inputs, the system's default first, as radio items; the channel, "Left"
// or "Right"; and "Refresh", which asks for the list again. A choice is handed to the chooser
// and remembered in the desktop's preferences (~/.config/Tavric/), not in the settings file.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/devices/InputChooser.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace Tavric {

class InputMenu : public QObject {
 public:
  // Adds the menu to `bar` before `before` and applies the remembered choice, or the default
  // when that input is gone. `changed` runs after each new choice, to reopen the capture.
  InputMenu(QMenuBar& bar, QAction* before, InputChooser& chooser, std::function<void()> changed);

  // The wave-input device that records the chosen input.
  [[nodiscard]] uint32_t DeviceId() const { return Inputs[Chosen].DeviceId; }
  [[nodiscard]] const InputDevice& ChosenInput() const { return Inputs[Chosen]; }
  [[nodiscard]] uint16_t Channel() const { return ChosenChannel; }

  // Back to the system's default input, first channel, as when an input cannot be opened.
  void ChooseDefault();
  // Asks for the list again; when the chosen input has gone from it, the system's default takes
  // its place (without `changed`) and the answer is false.
  [[nodiscard]] bool KeepIfPresent();

  // The items, for tests: one per input in list order, then the channels and "Refresh".
  [[nodiscard]] const std::vector<QAction*>& InputItems() const { return Items; }
  QAction* LeftItem = nullptr;
  QAction* RightItem = nullptr;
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
  uint16_t ChosenChannel = 0;
  std::vector<QAction*> Items;
  QActionGroup* InputGroup = nullptr;
  QAction* ChannelSeparator = nullptr;
};

}  // namespace Tavric
