/*
 * Plays back answers queued by AnswerMessage, AnswerInput and AnswerSave in the order the code
 * under test opens its dialogs. Each dialog call first records what it was shown and then takes
 * the front answer through Next, so even a call that throws leaves its dialog in Messages, Inputs
 * or Saves.
 */
#include "platform/dialogs/ScriptedDialogs.h"

namespace Tavric {

std::string ToString(DialogKind kind) {
  switch (kind) {
    case DialogKind::Message:
      return "Message";
    case DialogKind::Input:
      return "Input";
    case DialogKind::Save:
      return "Save";
  }
  return "?";
}

void ScriptedDialogs::AnswerMessage(ModalResult result) {
  Answers.push_back({DialogKind::Message, result, {}});
}

void ScriptedDialogs::AnswerInput(std::optional<std::string> text) {
  // Cut to InputQueryMaxLength as the Qt entry's maximum length cuts typing; the Result stays mrOk
  // and is not read for inputs.
  if (text && text->size() > static_cast<std::size_t>(InputQueryMaxLength)) text->resize(InputQueryMaxLength);
  Answers.push_back({DialogKind::Input, ModalResult::mrOk, std::move(text)});
}

void ScriptedDialogs::AnswerSave(std::optional<std::string> fileName) {
  Answers.push_back({DialogKind::Save, ModalResult::mrOk, std::move(fileName)});
}

ScriptedDialogs::Answer ScriptedDialogs::Next(DialogKind kind, const std::string& what) {
  // Throws when the queue is empty or when the front answer is for another kind of dialog; the
  // answer is popped only on a match.
  if (Answers.empty()) throw UnexpectedDialog("no answer queued for " + ToString(kind) + " " + what);
  Answer answer = std::move(Answers.front());
  if (answer.Kind != kind) {
    throw UnexpectedDialog(ToString(kind) + " " + what + " shown, but the next answer is for " +
                           ToString(answer.Kind));
  }
  Answers.pop_front();
  return answer;
}

ModalResult ScriptedDialogs::MessageDlg(const std::string& text, MsgDlgType type, MsgDlgButtons buttons) {
  Messages.push_back({text, type, buttons});
  const Answer answer = Next(DialogKind::Message, "\"" + text + "\"");
  // An OK box accepts only mrOk, a yes/no box only mrYes or mrNo; mrCancel fits neither.
  const bool fits = buttons == MsgDlgButtons::mbOK
                        ? answer.Result == ModalResult::mrOk
                        : answer.Result == ModalResult::mrYes || answer.Result == ModalResult::mrNo;
  if (!fits) throw UnexpectedDialog("\"" + text + "\" has no button for " + ToString(answer.Result));
  return answer.Result;
}

bool ScriptedDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  Inputs.push_back({caption, prompt, value});
  const Answer answer = Next(DialogKind::Input, "\"" + prompt + "\"");
  if (!answer.Text) return false;
  value = *answer.Text;
  return true;
}

bool ScriptedDialogs::ExecuteSaveDialog(const SaveDialogOptions& options, std::string& fileName) {
  Saves.push_back(options);
  const Answer answer = Next(DialogKind::Save, "chooser");
  if (!answer.Text) return false;
  fileName = WithDefaultExtension(*answer.Text, options.DefaultExt);
  return true;
}

}  // namespace Tavric
