/*
 * Drives the real main form through QtDialogs and a manually paced SimulatedWaveIn, so the
 * prescaler entry goes through the actual menu action and modal dialog. The working directory is
 * switched to a temporary one around the test and restored at the end. A WhenModal handler,
 * registered before the menu is triggered, reads the dialog's caption, prompt and preselected
 * text, then types a new value and presses OK. One buffer of the signal is then delivered, and the
 * form's display image must match, pixel for pixel, a reference drawn with DrawReading.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "display/QtCanvas.h"
#include "display/SevenSegment.h"
#include "platform/dialogs/ModalDriver.h"
#include "platform/dialogs/QtDialogs.h"
#include "platform/wavein/SimulatedWaveIn.h"
#include "ui/DisplayImage.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"

namespace Tavric {
namespace {

// One second of a 500 Hz square wave that starts inside the band: 1000 band exits.
std::vector<int16_t> FiveHundredHertz() {
  // Sample 0 is zero. From sample 1 on, (i - 1) * 1000 / (rate - 1) climbs from 0 to 1000, so the
  // sign changes 1000 times across the second: 500 full periods.
  std::vector<int16_t> samples(DefaultSampleRate, 0);
  for (int i = 1; i < DefaultSampleRate; ++i)
    samples[i] = (int64_t{i - 1} * 1000 / (DefaultSampleRate - 1)) % 2 == 0 ? 9000 : -9000;
  return samples;
}

TEST(PrescalerWindow, EntryThroughTheRealMenuAndDialogScalesTheNextReading) {
  QTemporaryDir workDir;
  const QString previousDir = QDir::currentPath();
  QDir::setCurrent(workDir.path());  // the window's settings file goes there

  SimulatedWaveIn sound;
  sound.SetSignal(SimulatedSignal::SampleArray(FiveHundredHertz()));
  sound.SetPacing(SimulatedPacing::Manual);
  QtDialogs dialogs(nullptr);
  std::vector<std::string> errors;
  auto form = std::make_unique<TMainForm>(
      MainFormServices{dialogs, [&](const std::string& text) { errors.push_back(text); }, sound});
  TMainFormPeer peer(*form);
  form->show();

  QString caption;
  QString prompt;
  QString shown;
  // Registered before the trigger, because the modal dialog runs inside trigger() and blocks until
  // it is answered.
  WhenModal([&](QWidget* modal) {
    caption = modal->windowTitle();
    prompt = modal->findChild<QLabel*>()->text();
    auto* edit = modal->findChild<QLineEdit*>(InputQueryEditName);
    ASSERT_NE(edit, nullptr);
    // The dialog shows the current prescaler, 1 at start, as selected text.
    shown = edit->selectedText();
    edit->setText("100");
    Press(modal, QDialogButtonBox::Ok);
  });
  peer.Menu.PrescalerMenu->trigger();
  EXPECT_EQ(caption, "Tavric v1.00");
  EXPECT_EQ(prompt, "Enter prescaler value : ");
  EXPECT_EQ(shown, "1");
  EXPECT_EQ(peer.State.Counting.Prescaler, 100);

  // With Manual pacing, a buffer is delivered only on FillNextBuffer; processEvents lets the form
  // handle it and redraw before the image is compared.
  ASSERT_TRUE(sound.FillNextBuffer());
  QApplication::processEvents();
  // 100 x 1000 exits / 2 = 50 kHz; a three-digit prescaler leaves one decimal.
  QtCanvas expected;
  DrawReading(expected, "50.0", 'k', false,
              DisplayStatus{AveragingOff, false, peer.Formats.DecimalSeparator});
  ASSERT_TRUE(peer.DisplayImage->HasPicture());
  EXPECT_TRUE(peer.DisplayImage->Picture() == expected.Image());
  EXPECT_TRUE(errors.empty());

  // The form is destroyed while the temporary directory is still current, and only then is the
  // previous directory restored.
  form.reset();
  QDir::setCurrent(previousDir);
}

}  // namespace
}  // namespace Tavric
