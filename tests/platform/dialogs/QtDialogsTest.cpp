/*
 * Drives real Qt dialogs through QtDialogs. WhenModal is armed before each blocking call, and its
 * callback runs inside the dialog's event loop. The callback reads what the dialog shows into
 * locals and presses a button. The test checks those locals and the return value once the call
 * comes back, and the same window parents every dialog.
 */
#include "platform/dialogs/QtDialogs.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <vector>

#include "platform/dialogs/ModalDriver.h"

namespace Tavric {
namespace {

// Each case maps a message type to its caption and icon, and the pressed button to a ModalResult.
// mbYesNo is expected to show two buttons and mbOK one.
TEST(QtDialogs, MessageBoxHasTypeCaptionIconAndButtons) {
  const struct {
    MsgDlgType Type;
    MsgDlgButtons Buttons;
    QDialogButtonBox::StandardButton Press;
    const char* Caption;
    QMessageBox::Icon Icon;
    ModalResult Expected;
  } cases[] = {
      {MsgDlgType::mtWarning, MsgDlgButtons::mbYesNo, QDialogButtonBox::Yes, "Warning", QMessageBox::Warning,
       ModalResult::mrYes},
      {MsgDlgType::mtWarning, MsgDlgButtons::mbYesNo, QDialogButtonBox::No, "Warning", QMessageBox::Warning,
       ModalResult::mrNo},
      {MsgDlgType::mtError, MsgDlgButtons::mbOK, QDialogButtonBox::Ok, "Error", QMessageBox::Critical,
       ModalResult::mrOk},
      {MsgDlgType::mtInformation, MsgDlgButtons::mbOK, QDialogButtonBox::Ok, "Information",
       QMessageBox::Information, ModalResult::mrOk},
  };
  QWidget window;
  QtDialogs dialogs(&window);
  // SCOPED_TRACE names the failing case by its caption, since all cases share one loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    // Armed before MessageDlg, because MessageDlg does not return until the box is closed.
    WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttonCount = static_cast<int>(box->buttons().size());
      Press(box, c.Press);
    });
    EXPECT_EQ(dialogs.MessageDlg("file already exists, overwrite ?", c.Type, c.Buttons), c.Expected);
    EXPECT_EQ(title, c.Caption);
    EXPECT_EQ(text, "file already exists, overwrite ?");
    EXPECT_EQ(icon, c.Icon);
    EXPECT_EQ(buttonCount, c.Buttons == MsgDlgButtons::mbYesNo ? 2 : 1);
  }
}

// The edit, found by InputQueryEditName, starts with the current value selected and holds at most
// 255 characters, so the 300 typed characters come back as 255.
TEST(QtDialogs, InputQueryShowsSelectedTextAndReturnsTheEdit) {
  QWidget window;
  QtDialogs dialogs(&window);
  std::string value = "100";
  QString title;
  QString selected;
  QString prompt;
  int maxLength = 0;
  WhenModal([&](QWidget* modal) {
    title = modal->windowTitle();
    auto* edit = modal->findChild<QLineEdit*>(InputQueryEditName);
    ASSERT_NE(edit, nullptr);
    selected = edit->selectedText();
    maxLength = edit->maxLength();
    prompt = modal->findChild<QLabel*>()->text();
    edit->setText(QString(300, u'7'));  // more than it holds
    Press(modal, QDialogButtonBox::Ok);
  });
  EXPECT_TRUE(dialogs.InputQuery("Tavric v1.00", "Enter prescaler value : ", value));
  EXPECT_EQ(title, "Tavric v1.00");
  EXPECT_EQ(prompt, "Enter prescaler value : ");
  EXPECT_EQ(selected, "100");
  EXPECT_EQ(maxLength, 255);
  EXPECT_EQ(value, std::string(255, '7'));

  // Cancel returns false and leaves the value unchanged even though the edit was set to "5".
  WhenModal([&](QWidget* modal) {
    modal->findChild<QLineEdit*>(InputQueryEditName)->setText("5");
    Press(modal, QDialogButtonBox::Cancel);
  });
  EXPECT_FALSE(dialogs.InputQuery("Tavric v1.00", "Enter prescaler value : ", value));
  EXPECT_EQ(value, std::string(255, '7'));
}

// A typed name without the extension gets ".DAT". Picking an existing file returns it with no
// overwrite question, so no modal widget is left once the call returns.
TEST(QtDialogs, SaveChooserAddsExtensionAndAsksNothingOfItsOwn) {
  QTemporaryDir dir;
  const QString existing = dir.filePath("old.DAT");
  QFile(existing).open(QIODevice::WriteOnly);
  QWidget window;
  QtDialogs dialogs(&window);
  const SaveDialogOptions options{"DAT", "data files (*.dat)|*.DAT"};
  const struct {
    QString Typed;
    QString Expected;
  } cases[] = {
      {"run", dir.filePath("run.DAT")},
      {"old.DAT", existing},  // an existing file: no question here, the recorder asks
  };
  for (const auto& c : cases) {
    QStringList filters;
    WhenModal([&](QWidget* modal) {
      auto* chooser = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(chooser, nullptr);
      filters = chooser->nameFilters();
      chooser->setDirectory(dir.path());
      // The test relies on the chooser being Qt's own widget dialog, whose file name field has
      // this object name; it fails here otherwise.
      auto* typed = chooser->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(typed, nullptr);
      typed->setText(c.Typed);
      Press(chooser, QDialogButtonBox::Save);
    });
    std::string fileName;
    EXPECT_TRUE(dialogs.ExecuteSaveDialog(options, fileName));
    EXPECT_EQ(QString::fromStdString(fileName), c.Expected);
    EXPECT_EQ(filters, QStringList{"data files (*.DAT *.dat)"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }

  // Cancel returns false and leaves fileName as "kept".
  WhenModal([](QWidget* modal) { Press(modal, QDialogButtonBox::Cancel); });
  std::string fileName = "kept";
  EXPECT_FALSE(dialogs.ExecuteSaveDialog(options, fileName));
  EXPECT_EQ(fileName, "kept");
}

// QtDialogs is built without a parent, so the later SetParent has to reach each of the three
// dialog kinds.
TEST(QtDialogs, EveryDialogIsOwnedByTheParentSetAfterConstruction) {
  QWidget window;
  QtDialogs dialogs(nullptr);
  dialogs.SetParent(&window);
  std::vector<QWidget*> parents;
  // The helper presses whichever button is given; the information box has only Ok.
  const auto recordAndCancel = [&](QDialogButtonBox::StandardButton button) {
    WhenModal([&parents, button](QWidget* modal) {
      parents.push_back(modal->parentWidget());
      Press(modal, button);
    });
  };
  recordAndCancel(QDialogButtonBox::Ok);
  // The result is discarded; only the dialog's parent matters here.
  static_cast<void>(dialogs.MessageDlg("Tavric v1.00", MsgDlgType::mtInformation, MsgDlgButtons::mbOK));
  recordAndCancel(QDialogButtonBox::Cancel);
  std::string value;
  EXPECT_FALSE(dialogs.InputQuery("Tavric v1.00", "Enter prescaler value : ", value));
  recordAndCancel(QDialogButtonBox::Cancel);
  EXPECT_FALSE(dialogs.ExecuteSaveDialog({"DAT", "data files (*.dat)|*.DAT"}, value));
  EXPECT_EQ(parents, (std::vector<QWidget*>{&window, &window, &window}));
}

TEST(QtDialogs, FilterConversion) {
  EXPECT_EQ(ToQtFilter("data files (*.dat)|*.DAT"), "data files (*.DAT *.dat)");
  EXPECT_EQ(ToQtFilter("Text|*.txt;*.log|All|*"), "Text (*.txt *.TXT *.log *.LOG);;All (*)");
}

}  // namespace
}  // namespace Tavric
