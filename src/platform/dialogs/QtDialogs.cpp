/*
 * Shows the Dialogs interface on Qt widgets: each call builds its box or chooser on the stack over
 * Parent(), runs it modally with exec() and turns the outcome into a ModalResult, the edited text
 * or the chosen path. ToQtFilter rewrites the program's pipe-separated filter as QFileDialog's
 * lines joined by ";;", and WithDefaultExtension finishes the chosen name as the scripted chooser
 * does.
 */
#include "platform/dialogs/QtDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QVBoxLayout>

namespace Tavric {

namespace {

QMessageBox::Icon IconOf(MsgDlgType type) {
  switch (type) {
    case MsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case MsgDlgType::mtError:
      return QMessageBox::Critical;
    case MsgDlgType::mtInformation:
      return QMessageBox::Information;
  }
  // A value outside the enum shows no icon.
  return QMessageBox::NoIcon;
}

QString WithOtherCase(const QString& pattern) {
  const QString lower = pattern.toLower();
  const QString upper = pattern.toUpper();
  QStringList variants{pattern};
  if (!variants.contains(lower)) variants << lower;
  if (!variants.contains(upper)) variants << upper;
  return variants.join(u' ');
}

}  // namespace

QString CaptionOf(MsgDlgType type) {
  switch (type) {
    case MsgDlgType::mtWarning:
      return QStringLiteral("Warning");
    case MsgDlgType::mtError:
      return QStringLiteral("Error");
    case MsgDlgType::mtInformation:
      return QStringLiteral("Information");
  }
  return {};
}

QString ToQtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(u'|');
  QStringList lines;
  // Parts are taken in description and pattern pairs, and a last description without its pattern
  // is dropped: "data files (*.dat)|*.DAT" becomes "data files (*.DAT *.dat)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    // Qt takes the patterns from the last parenthesis, so the description's own goes.
    if (description.endsWith(u')') && description.contains(u'(')) {
      description = description.left(description.lastIndexOf(u'(')).trimmed();
    }
    QStringList patterns;
    // Empty fields between semicolons are skipped, so "*.a;;*.b" gives two patterns.
    for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
      patterns << WithOtherCase(pattern.trimmed());
    }
    lines << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return lines.join(QStringLiteral(";;"));
}

ModalResult QtDialogs::MessageDlg(const std::string& text, MsgDlgType type, MsgDlgButtons buttons) {
  const QMessageBox::StandardButtons shown =
      buttons == MsgDlgButtons::mbYesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
  QMessageBox box(IconOf(type), CaptionOf(type), QString::fromStdString(text), shown, Parent());
  switch (box.exec()) {
    case QMessageBox::Yes:
      return ModalResult::mrYes;
    case QMessageBox::No:
      return ModalResult::mrNo;
    // Ok, or the box closed without a button, counts as No on a yes/no box and as OK otherwise;
    // this method never returns mrCancel.
    default:
      return buttons == MsgDlgButtons::mbYesNo ? ModalResult::mrNo : ModalResult::mrOk;
  }
}

bool QtDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  QDialog dialog(Parent());
  dialog.setObjectName(InputQueryDialogName);
  dialog.setWindowTitle(QString::fromStdString(caption));
  // The layout and widgets are children of the dialog, which deletes them when it leaves scope at
  // the return.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QString::fromStdString(prompt), &dialog));
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName(InputQueryEditName);
  edit->setMaxLength(InputQueryMaxLength);
  edit->setText(QString::fromStdString(value));
  edit->selectAll();
  layout->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  value = edit->text().toStdString();
  return true;
}

bool QtDialogs::ExecuteSaveDialog(const SaveDialogOptions& options, std::string& fileName) {
  QFileDialog dialog(Parent());
  dialog.setObjectName(SaveDialogName);
  // Qt's own widgets, so that no desktop chooser asks its own overwrite question.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(ToQtFilter(options.Filter));
  // An empty name opens the chooser without a preselected file.
  if (!fileName.empty()) dialog.selectFile(QString::fromStdString(fileName));
  // Cancelled, or accepted with no file, the chooser leaves `fileName` unchanged; otherwise the
  // first selected path gets the default extension.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = WithDefaultExtension(dialog.selectedFiles().constFirst().toStdString(), options.DefaultExt);
  return true;
}

}  // namespace Tavric
