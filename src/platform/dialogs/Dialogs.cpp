/*
 * Gives each dialog enum value its name for messages, and holds the extension rule that both the
 * Qt and the scripted save chooser apply to the chosen path.
 */
#include "platform/dialogs/Dialogs.h"

namespace Tavric {

std::string ToString(MsgDlgType type) {
  switch (type) {
    case MsgDlgType::mtWarning:
      return "mtWarning";
    case MsgDlgType::mtError:
      return "mtError";
    case MsgDlgType::mtInformation:
      return "mtInformation";
  }
  // A value outside the enum gives "?"; the other two ToString overloads do the same.
  return "?";
}

std::string ToString(MsgDlgButtons buttons) {
  switch (buttons) {
    case MsgDlgButtons::mbOK:
      return "mbOK";
    case MsgDlgButtons::mbYesNo:
      return "mbYesNo";
  }
  return "?";
}

std::string ToString(ModalResult result) {
  switch (result) {
    case ModalResult::mrOk:
      return "mrOk";
    case ModalResult::mrYes:
      return "mrYes";
    case ModalResult::mrNo:
      return "mrNo";
    case ModalResult::mrCancel:
      return "mrCancel";
  }
  return "?";
}

std::string WithDefaultExtension(const std::string& fileName, const std::string& defaultExt) {
  const auto slash = fileName.find_last_of('/');
  const auto lastName = slash == std::string::npos ? 0 : slash + 1;
  // The search for '.' starts after the last '/', so "/a.b/take" with "DAT" gives "/a.b/take.DAT";
  // a name ending in '/' stays as it is.
  if (defaultExt.empty() || lastName == fileName.size() ||
      fileName.find('.', lastName) != std::string::npos) {
    return fileName;
  }
  return fileName + "." + defaultExt;
}

}  // namespace Tavric
