#pragma once

// The dialogs on real Qt widgets, modal to the window given at construction.

#include <QString>

#include "platform/dialogs/Dialogs.h"

class QWidget;

namespace Tavric {

// Object names of the entry dialog's parts, for code that drives the real dialog.
inline constexpr const char* InputQueryDialogName = "InputQueryDialog";
inline constexpr const char* InputQueryEditName = "InputQueryEdit";
inline constexpr const char* SaveDialogName = "SaveDialog";

// The box's caption for its type, as the desktop shows it.
[[nodiscard]] QString CaptionOf(MsgDlgType type);

// "desc|pattern|desc|pattern" -> "desc (pattern)" lines for QFileDialog. Patterns separated
// by ';' become blank-separated, and each pattern also matches its other letter case, as the
// chooser of a case-insensitive file system would.
[[nodiscard]] QString ToQtFilter(const std::string& filter);

class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent) : Parent(parent) {}

  ModalResult MessageDlg(const std::string& text, MsgDlgType type, MsgDlgButtons buttons) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool ExecuteSaveDialog(const SaveDialogOptions& options, std::string& fileName) override;

 private:
  QWidget* Parent;
};

}  // namespace Tavric
