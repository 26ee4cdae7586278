/*
 * Checks WithDefaultExtension and ScriptedDialogs. ScriptedDialogs answers each dialog call from
 * answers queued beforehand, in order, and records what each call was shown in Inputs, Messages
 * and Saves. A call whose next answer is missing, of another kind, or not among the offered
 * buttons throws UnexpectedDialog.
 */
#include <gtest/gtest.h>

#include "platform/dialogs/ScriptedDialogs.h"

namespace Tavric {
namespace {

// The extension is added only when the last path part has no point. A trailing point counts as an
// extension, and an empty extension leaves the name as it is.
TEST(WithDefaultExtension, AppendsOnlyToANameWithoutExtension) {
  const struct {
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"/tmp/run", "/tmp/run.DAT"},
      {"/tmp/run.txt", "/tmp/run.txt"},
      {"/tmp/run.", "/tmp/run."},
      {"/tmp/a.b/run", "/tmp/a.b/run.DAT"},  // a point in a folder name does not count
      {"run", "run.DAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithDefaultExtension(c.Name, "DAT"), c.Expected) << c.Name;
  EXPECT_EQ(WithDefaultExtension("/tmp/run", ""), "/tmp/run");
}

// Each call takes the next queued answer. The save answer gains the default extension "DAT", and
// the 300-character input answer comes back cut to 255. A nullopt input answer acts as Cancel.
TEST(ScriptedDialogs, AnswersInOrderAndRecordsWhatWasShown) {
  ScriptedDialogs dialogs;
  dialogs.AnswerInput("12");
  dialogs.AnswerMessage(ModalResult::mrNo);
  dialogs.AnswerInput(std::nullopt);
  dialogs.AnswerSave("/tmp/x");
  dialogs.AnswerInput(std::string(300, '9'));

  std::string value = "1";
  EXPECT_TRUE(dialogs.InputQuery("Title", "Prompt : ", value));
  EXPECT_EQ(value, "12");
  EXPECT_EQ(dialogs.MessageDlg("sure ?", MsgDlgType::mtWarning, MsgDlgButtons::mbYesNo), ModalResult::mrNo);
  EXPECT_FALSE(dialogs.InputQuery("Title", "Again : ", value));
  EXPECT_EQ(value, "12");  // Cancel leaves it
  std::string file;
  EXPECT_TRUE(dialogs.ExecuteSaveDialog({"DAT", "data files (*.dat)|*.DAT"}, file));
  EXPECT_EQ(file, "/tmp/x.DAT");
  EXPECT_TRUE(dialogs.InputQuery("Title", "Long : ", value));
  EXPECT_EQ(value.size(), 255u);
  EXPECT_EQ(dialogs.PendingAnswers(), 0u);

  ASSERT_EQ(dialogs.Inputs.size(), 3u);
  EXPECT_EQ(dialogs.Inputs[0].Caption, "Title");
  EXPECT_EQ(dialogs.Inputs[0].InitialText, "1");
  EXPECT_EQ(dialogs.Inputs[1].Prompt, "Again : ");
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Type, MsgDlgType::mtWarning);
  EXPECT_EQ(dialogs.Messages[0].Buttons, MsgDlgButtons::mbYesNo);
  ASSERT_EQ(dialogs.Saves.size(), 1u);
  EXPECT_EQ(dialogs.Saves[0].DefaultExt, "DAT");
}

// After the wrong-kind throw, the mrOk answer is still queued. MessageDlg then meets it with only
// Yes and No offered and throws, and the queued mrYes then meets an OK-only box.
TEST(ScriptedDialogs, UnexpectedDialogsThrow) {
  ScriptedDialogs dialogs;
  std::string value;
  EXPECT_THROW(dialogs.InputQuery("T", "P", value), UnexpectedDialog);  // nothing queued

  dialogs.AnswerMessage(ModalResult::mrOk);
  EXPECT_THROW(dialogs.InputQuery("T", "P", value), UnexpectedDialog);  // wrong kind
  dialogs.AnswerMessage(ModalResult::mrYes);
  EXPECT_THROW(dialogs.MessageDlg("x", MsgDlgType::mtError, MsgDlgButtons::mbYesNo), UnexpectedDialog);
  EXPECT_THROW(dialogs.MessageDlg("x", MsgDlgType::mtError, MsgDlgButtons::mbOK),
               UnexpectedDialog);  // no Yes
}

}  // namespace
}  // namespace Tavric
