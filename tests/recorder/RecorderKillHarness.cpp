// Records with the real main window on the real sound input until it is killed. It answers its
// own dialogs: the chooser with argv[1], every question with Yes or OK.

#include <QApplication>
#include <cstdio>
#include <string>

#include "platform/dialogs/Dialogs.h"
#include "platform/wavein/PortAudioWaveIn.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"

namespace {

class AnsweringDialogs final : public Tavric::Dialogs {
 public:
  explicit AnsweringDialogs(std::string dataFile) : DataFile(std::move(dataFile)) {}

  Tavric::ModalResult MessageDlg(const std::string&, Tavric::MsgDlgType,
                                 Tavric::MsgDlgButtons buttons) override {
    return buttons == Tavric::MsgDlgButtons::mbYesNo ? Tavric::ModalResult::mrYes : Tavric::ModalResult::mrOk;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  bool ExecuteSaveDialog(const Tavric::SaveDialogOptions&, std::string& fileName) override {
    fileName = DataFile;
    return true;
  }

 private:
  std::string DataFile;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QApplication application(argc, argv);
  Tavric::PortAudioWaveIn soundInput;
  AnsweringDialogs dialogs(argv[1]);
  Tavric::TMainForm form(
      {dialogs, [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }, soundInput});
  form.show();
  Tavric::TMainFormPeer peer(form);
  peer.Menu.RecorderFileMenu->trigger();
  peer.Menu.RecorderStartStopMenu->trigger();
  if (!peer.Recorder.RecorderActive) return 3;
  std::puts("recording");
  std::fflush(stdout);
  return QApplication::exec();
}
