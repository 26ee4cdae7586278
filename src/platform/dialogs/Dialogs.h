#pragma once

// The modal boxes and entries the program asks the operator with. The window uses the Qt
// version; tests answer through a scripted one.

#include <string>

namespace Tavric {

inline constexpr int InputQueryMaxLength = 255;  // characters the one-line entry holds

enum class MsgDlgType {
  mtWarning,
  mtError,
  mtInformation,
};

enum class MsgDlgButtons {
  mbOK,
  mbYesNo,
};

enum class ModalResult {
  mrOk,
  mrYes,
  mrNo,
  mrCancel,
};

[[nodiscard]] std::string ToString(MsgDlgType type);
[[nodiscard]] std::string ToString(MsgDlgButtons buttons);
[[nodiscard]] std::string ToString(ModalResult result);

struct SaveDialogOptions {
  std::string DefaultExt;  // appended (with a dot) to a name typed without extension, e.g. "DAT"
  std::string Filter;      // "description|pattern" pairs, e.g. "data files (*.dat)|*.DAT"
};

// The chooser's rule: a name whose last component has no '.' gets "." and the extension.
[[nodiscard]] std::string WithDefaultExtension(const std::string& fileName, const std::string& defaultExt);

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A modal box with the text, the type's icon and caption, and the buttons; the button pressed.
  virtual ModalResult MessageDlg(const std::string& text, MsgDlgType type, MsgDlgButtons buttons) = 0;

  // A one-line entry (at most 255 characters) showing `value` selected. On OK returns true and
  // `value` holds the edited line; on Cancel returns false and leaves `value` as it was.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;

  // The save-file chooser. On a confirmed name returns true with its full path in `fileName`.
  virtual bool ExecuteSaveDialog(const SaveDialogOptions& options, std::string& fileName) = 0;
};

}  // namespace Tavric
