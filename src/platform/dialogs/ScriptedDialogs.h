#pragma once

// Dialogs answered from a script, for tests. Every dialog shown is recorded; a dialog whose
// answer is not the next one queued throws UnexpectedDialog, so a test cannot pass by
// accident through a box it did not expect.

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dialogs/Dialogs.h"

namespace Tavric {

class UnexpectedDialog : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

enum class DialogKind {
  Message,
  Input,
  Save,
};

[[nodiscard]] std::string ToString(DialogKind kind);

class ScriptedDialogs final : public Dialogs {
 public:
  struct MessageShown {
    std::string Text;
    MsgDlgType Type;
    MsgDlgButtons Buttons;
  };
  struct InputShown {
    std::string Caption;
    std::string Prompt;
    std::string InitialText;
  };

  void AnswerMessage(ModalResult result);
  // std::nullopt presses Cancel; a text longer than the entry holds is cut as typing would be.
  void AnswerInput(std::optional<std::string> text);
  // std::nullopt cancels the chooser; a name without extension gets the default one.
  void AnswerSave(std::optional<std::string> fileName);

  ModalResult MessageDlg(const std::string& text, MsgDlgType type, MsgDlgButtons buttons) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  bool ExecuteSaveDialog(const SaveDialogOptions& options, std::string& fileName) override;

  [[nodiscard]] std::size_t PendingAnswers() const { return Answers.size(); }

  std::vector<MessageShown> Messages;
  std::vector<InputShown> Inputs;
  std::vector<SaveDialogOptions> Saves;

 private:
  struct Answer {
    DialogKind Kind;
    ModalResult Result = ModalResult::mrOk;
    std::optional<std::string> Text;
  };
  Answer Next(DialogKind kind, const std::string& what);

  std::deque<Answer> Answers;
};

}  // namespace Tavric
