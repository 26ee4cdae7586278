#pragma once

// The dialogs on real Qt widgets, shown over their parent window (centred on the screen
// without one).

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/dialogs/Dialogs.h"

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
  explicit QtDialogs(QWidget* parent) : Parent_(parent) {}

  // The main window is made after its dialogs: it becomes their parent once it exists.
  void SetParent(QWidget* parent) { Parent_ = parent; }
  [[nodiscard]] QWidget* Parent() const { return Parent_.data(); }

  ModalResult MessageDlg(const std::string& text, MsgDlgType type, MsgDlgButtons buttons) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool ExecuteSaveDialog(const SaveDialogOptions& options, std::string& fileName) override;

 private:
  QPointer<QWidget> Parent_;
};

}  // namespace Tavric
