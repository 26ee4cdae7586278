// The Analysis window as a bench instrument: where it opens and what it keeps, plots a user can
// zoom and pan, the spectrum, the continuous log and an export that writes only regular files
// where it was pointed. The main window feeds it from the simulated device, paced by hand.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <memory>

#include "highres/Tones.h"
#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/wavein/SimulatedWaveIn.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "ui/InputMenu.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"
#include "ui/analysis/AnalysisForm.h"
#include "ui/analysis/AnalysisPlacement.h"
#include "ui/analysis/AnalysisTables.h"
#include "ui/analysis/AnalysisWindowFixture.h"
#include "ui/analysis/ExportFile.h"
#include "ui/analysis/PlotInteraction.h"
#include "ui/analysis/QCustomPlotInclude.h"

namespace Tavric {
namespace {

// Returns the whole file's bytes, or an empty string when it cannot be opened, so a missing file
// and an empty one compare the same in the checks below.
std::string Read(const std::string& name) {
  QFile file(QString::fromStdString(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Four seconds of a tone of whole cycles in Gaussian noise, played in a loop.
SimulatedSignal Noisy(double hz, double noiseRms) {
  const auto made = Tones::Make(Tones::Shape::Sine, Tones::Sweep(hz, 0), 4 * 44100, 10000, noiseRms);
  // Copies the generated samples into a new array, so the returned signal does not refer to made,
  // which ends with this call.
  return SimulatedSignal::SampleArray({made.Samples.begin(), made.Samples.end()});
}

void WriteText(const std::string& name, const std::string& text) {
  QFile file(QString::fromStdString(name));
  // An ASSERT inside a void helper returns only from this helper on failure; the calling test goes
  // on with the file unwritten, so later checks on its content fail as well.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.data(), static_cast<qint64>(text.size()));
}

// Adds nothing to the fixture; the tests below use the members it provides, such as Open,
// FillBuffers, Form, Boxes, Sound and WorkDir.
class AnalysisWindowTest : public AnalysisWindowFixture {};

// --- Placement ---

struct PlacementCase {
  // Label streamed into each failure message, so a failure names its case.
  const char* Name;
  // The main window's frame on the screen.
  QRect Main;
  // The analysis window's requested size, which may be larger than the screen.
  QSize Wanted;
};

// PlaceBeside is checked against a fixed 1920 x 1080 screen, so the cases do not depend on the
// machine running the test.
TEST(PlaceBesideTest, TheFrameNeverCoversTheMainWindowAndStaysOnTheScreen) {
  const QRect screen(0, 0, 1920, 1080);
  // The main frames leave free space on the right (from 570), only on the left (1400 to the left,
  // 50 to the right), on neither side (725 on each, both under 1100), and the last asks for more
  // than the whole screen.
  const PlacementCase cases[] = {
      {"room on the right", QRect(100, 300, 470, 220), QSize(1100, 860)},
      {"room on the left only", QRect(1400, 300, 470, 220), QSize(1100, 860)},
      {"centred, no side holds it", QRect(725, 430, 470, 220), QSize(1100, 860)},
      {"screen smaller than the window", QRect(0, 0, 470, 220), QSize(2500, 1400)},
  };
  for (const PlacementCase& c : cases) {
    const QRect placed = PlaceBeside(c.Main, c.Wanted, screen);
    EXPECT_FALSE(placed.intersects(c.Main)) << c.Name;
    EXPECT_TRUE(screen.contains(placed)) << c.Name;
    // Compares area, so a window shrunk on one side still passes while its width times height
    // stays at or above 400 * 400.
    EXPECT_GE(placed.width() * placed.height(), 400 * 400) << c.Name;
  }
  // Where it fits whole: right beside, level with the main window's top.
  EXPECT_EQ(PlaceBeside(QRect(100, 100, 470, 220), QSize(1100, 860), screen), QRect(570, 100, 1100, 860));
  // At x 1400 the right side keeps only 1920 - 1870 = 50 pixels, so the window goes left: 1400 -
  // 1100 = 300, its right edge touching the main frame's left edge.
  EXPECT_EQ(PlaceBeside(QRect(1400, 100, 470, 220), QSize(1100, 860), screen), QRect(300, 100, 1100, 860));
}

TEST_F(AnalysisWindowTest, OpensBesideTheMainWindowOnItsScreen) {
  Open(SimulatedSignal::Sine(1000, 10000));
  const QRect main = Form->frameGeometry();
  const QRect analysis = Analysis()->frameGeometry();
  EXPECT_FALSE(analysis.intersects(main)) << "over the main window";
  // Checks against the available geometry of the main window's own screen, which leaves out
  // reserved areas such as task bars.
  EXPECT_TRUE(Form->screen()->availableGeometry().contains(analysis));
}

TEST_F(AnalysisWindowTest, ItsPlaceGateNominalMethodAndBeingOpenAreRestoredAtTheNextStart) {
  Open(SimulatedSignal::Sine(1000, 10000));
  Analysis()->GateEdit->setValue(2.5);
  Analysis()->NominalEdit->setText(QStringLiteral("1000"));
  // QLineEdit::setText does not emit editingFinished, so the test emits it to make the window take
  // the nominal as a user leaving the field would.
  Q_EMIT Analysis()->NominalEdit->editingFinished();
  // Index 1 is expected to read "fit" after the restart.
  Analysis()->MethodChoice->setCurrentIndex(1);
  // Taken before the close, as the geometry the restart must give back.
  const QRect place = Analysis()->geometry();
  Form->close();
  // Destroying the main window means StartMain builds a fresh one, which can only find these
  // values from what was kept, not from the old widgets.
  Form.reset();

  StartMain();
  QApplication::processEvents();  // the window reopens once the main one stands
  ASSERT_NE(Analysis(), nullptr) << "it was open at the close";
  EXPECT_TRUE(Analysis()->isVisible());
  EXPECT_EQ(Analysis()->GateEdit->value(), 2.5);
  // Checks the record as well as the spin box, so the restored gate reached the computation and
  // not only the widget.
  EXPECT_EQ(Analysis()->Record().GateSeconds(), 2.5);
  EXPECT_EQ(Analysis()->NominalEdit->text(), "1000");
  EXPECT_EQ(Analysis()->Record().NominalHz(), 1000.0);
  EXPECT_EQ(Analysis()->MethodChoice->currentText(), "fit");
  EXPECT_EQ(Analysis()->geometry(), place);

  // Closed by the user: the next start leaves it closed.
  Analysis()->close();
  Form->close();
  Form.reset();
  StartMain();
  QApplication::processEvents();
  EXPECT_EQ(Analysis(), nullptr);
}

TEST_F(AnalysisWindowTest, AChangeOfTheInputOrTheReferenceStartsANewRunWithItsNextBuffer) {
  // The second channel is set before Open, so the simulated device already has a 3000 Hz channel
  // to offer as the reference.
  Sound.SetSecondChannel(SimulatedSignal::Sine(3000, 10000));
  Open(SimulatedSignal::Sine(1000, 10000));
  FillBuffers(3);
  ASSERT_EQ(Analysis()->Record().Readings().size(), 3u);
  // The reference goes on: the capture is opened again with two channels.
  Boxes.AnswerInput("3000");
  Peer().Menu.InputChoice->ReferenceItem->trigger();
  // Until the new stream's first buffer the old run is there to export.
  EXPECT_EQ(Analysis()->Record().Readings().size(), 3u);
  FillBuffers(2);
  // Two, not five: the run restarted with the new stream's first buffer and kept none of the three
  // old readings.
  EXPECT_EQ(Analysis()->Record().Readings().size(), 2u);
}

// --- Plots ---

QWheelEvent Wheel(QWidget& widget, QPoint at, int delta) {
  // Only angleDelta is set, as (0, delta), with no pixel delta; one wheel notch is 120, so 120 is
  // one step in and -240 below is two steps out.
  return QWheelEvent(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
}

void Drag(QWidget& widget, QPoint from, QPoint to) {
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, from);
  // QTest's own mouseMove carries no button in Qt 6: the drag's moves are sent as they come.
  for (int step = 1; step <= 4; ++step) {
    // For a 60 pixel drag the moves land 15, 30, 45 and 60 pixels along; the integer division
    // rounds each toward zero.
    const QPoint at = from + (to - from) * step / 4;
    // The event's button is NoButton because a move changes no button, while the buttons state
    // carries LeftButton to mark the move as part of a drag.
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
  }
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, to);
}

TEST_F(AnalysisWindowTest, TheWheelZoomsADragPansOneAxisOrBothAndADoubleClickFitsTheDataAgain) {
  Open(Noisy(1000, 30));
  FillBuffers(6);
  QCustomPlot& plot = *Analysis()->Trend.Plot;
  // Replots before reading the ranges, so fittedX and fittedY are those drawn for the six
  // readings.
  plot.replot();
  const QCPRange fittedX = plot.xAxis->range(), fittedY = plot.yAxis->range();
  // The centre of the axis rect, the area inside the axes, so the wheel acts on the data area and
  // not on an axis.
  const QPoint centre = plot.axisRect()->rect().center();

  QWheelEvent in = Wheel(plot, centre, 120);
  QApplication::sendEvent(&plot, &in);
  // Requires more than a 1% shrink on each axis, so rounding cannot pass for a zoom.
  EXPECT_LT(plot.xAxis->range().size(), fittedX.size() * 0.99);
  EXPECT_LT(plot.yAxis->range().size(), fittedY.size() * 0.99);
  // New readings leave the user's zoom alone.
  const QCPRange zoomedX = plot.xAxis->range();
  FillBuffers(1);
  // Exact equality: a new reading must not move the zoomed time axis at all.
  EXPECT_EQ(plot.xAxis->range(), zoomedX);

  // Over the value axis, only that axis moves.
  const QPoint onYAxis(plot.axisRect()->left() - 10, centre.y());
  const QCPRange beforeX = plot.xAxis->range(), beforeY = plot.yAxis->range();
  QWheelEvent out = Wheel(plot, onYAxis, -240);
  QApplication::sendEvent(&plot, &out);
  EXPECT_EQ(plot.xAxis->range(), beforeX);
  EXPECT_GT(plot.yAxis->range().size(), beforeY.size() * 1.01);

  const QCPRange panFrom = plot.xAxis->range();
  Drag(plot, centre, centre + QPoint(60, 0));
  EXPECT_LT(plot.xAxis->range().lower, panFrom.lower) << "dragging right shows earlier times";
  // Equal within a relative 1e-9, so the drag only shifted the range and did not rescale it.
  EXPECT_NEAR(plot.xAxis->range().size(), panFrom.size(), 1e-9 * panFrom.size());

  QTest::mouseDClick(&plot, Qt::LeftButton, Qt::NoModifier, centre);
  // After the double click the view is no longer held by the user, so fitting to the data applies
  // again.
  EXPECT_FALSE(Analysis()->Trend.Interaction->Held());
  const auto& readings = Analysis()->Record().Readings();
  EXPECT_LE(plot.xAxis->range().lower, readings.front().Time);
  EXPECT_GE(plot.xAxis->range().upper, readings.back().Time);
  // Allows margins around the readings, but less than twice their time span plus 1, so a range
  // that merely contains them while far wider fails.
  EXPECT_LT(plot.xAxis->range().size(), 2 * (readings.back().Time - readings.front().Time) + 1);
}

TEST_F(AnalysisWindowTest, TheTrendIsTheOffsetInAUnitThatFitsItsSpread) {
  // Noise of RMS 3 against amplitude 10000 keeps the readings close together, which the unit
  // checks below rely on.
  Open(Noisy(1000, 3));
  FillBuffers(5);
  // A noisy 1 kHz tone: readings within a few mHz of each other, shown as offsets in mHz or µHz,
  // never as a flat line at 1000 on a 980-1020 Hz axis.
  const QString unit = Analysis()->Trend.UnitName();
  EXPECT_TRUE(unit == "mHz" || unit == QString::fromUtf8("\u00b5Hz")) << unit.toStdString();
  EXPECT_LT(Analysis()->Trend.Plot->yAxis->range().size(), 1.0);
  // From a nominal frequency: parts of it, a few mHz at 1 kHz being some ppm or ppb.
  Analysis()->NominalEdit->setText(QStringLiteral("1000"));
  // Emitted again because setText alone leaves the nominal unapplied.
  Q_EMIT Analysis()->NominalEdit->editingFinished();
  const QString fraction = Analysis()->Trend.UnitName();
  EXPECT_TRUE(fraction == "ppm" || fraction == "ppb") << fraction.toStdString();
}

TEST(SpreadTextTest, TinySpreadsKeepTheirDigits) {
  const struct {
    double Hz;
    const char* Text;
  } cases[] = {
      {0, "0 Hz"},          {1.5, "1.50 Hz"},         {0.0234, "23.4 mHz"}, {2.34e-5, "23.4 \u00b5Hz"},
      {5.12e-7, "512 nHz"}, {3.1e-13, "3,10e-13 Hz"}, {250, "250 Hz"}};
  // Each spread keeps three significant digits under a fitting prefix, as 0.0234 giving 23.4 mHz;
  // 3.1e-13 lies below the nHz case and falls back to exponent form in Hz, and it is the one case
  // formatted with a comma, showing the separator reaches that form too.
  for (const auto& c : cases) EXPECT_EQ(SpreadText(c.Hz, c.Hz == 3.1e-13 ? ',' : '.'), c.Text) << c.Hz;
}

TEST_F(AnalysisWindowTest, TheTablesCopyAsTextWithTheirHeadings) {
  Open(Noisy(1000, 30));
  FillBuffers(8);
  QTableWidget& table = *Analysis()->StatisticsTable;
  // The whole table as text, tab between cells and a newline after each row.
  const QString all = TableText(table, QLatin1Char('\t'));
  // N reads 8, one reading per buffer filled above.
  EXPECT_TRUE(all.startsWith(QStringLiteral("N\t8\n"))) << all.toStdString();
  // One newline per row, the last row included.
  EXPECT_EQ(all.count(QLatin1Char('\n')), table.rowCount());
  table.clearSelection();
  // Selects only the heading cell of row 1; the check below needs the value beside it on the
  // clipboard too.
  table.item(1, 0)->setSelected(true);
  table.setFocus();
  QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Mean\t1000")))
      << QGuiApplication::clipboard()->text().toStdString();
  const QString deviations = TableText(*Analysis()->DeviationTable, QLatin1Char(','));
  // With a comma separator the headings row comes first, then the first tau of 1.
  EXPECT_TRUE(deviations.startsWith(QStringLiteral("tau (s),ADEV,MDEV,TDEV (s)\n1,")))
      << deviations.toStdString();
}

// --- Spectrum ---

TEST_F(AnalysisWindowTest, TheSpectrumPeaksAtTheToneAndMarksItsHarmonics) {
  constexpr double Hz = 1234;
  Open(SimulatedSignal::Sine(Hz, 10000));
  FillBuffers(2);
  const QCPGraph& graph = *Analysis()->Spectrum.Plot->graph(0);
  // Linear scan for the largest bin; on equal values the first one found stays the peak.
  int peak = 0;
  for (int i = 1; i < graph.dataCount(); ++i)
    if (graph.dataMainValue(i) > graph.dataMainValue(peak)) peak = i;
  EXPECT_NEAR(graph.dataMainKey(peak), Hz, 1.0);
  // A sine of 10000 against 32768: -10.3 dBFS, with the Hann window's scalloping at most 1.5 dB.
  EXPECT_NEAR(graph.dataMainValue(peak), 20 * std::log10(10000.0 / 32768), 1.5);
  const std::vector<double>& markers = Analysis()->Spectrum.Markers();
  ASSERT_EQ(markers.size(), static_cast<size_t>(SpectrumPlot::MaxHarmonics));
  // Marker h is harmonic h + 1: 1234, 2468, 3702 Hz and so on, each within 0.01 Hz.
  for (size_t h = 0; h < markers.size(); ++h) EXPECT_NEAR(markers[h], Hz * static_cast<double>(h + 1), 0.01);

  Analysis()->Spectrum.LogarithmicItem->trigger();
  EXPECT_EQ(Analysis()->Spectrum.Plot->xAxis->scaleType(), QCPAxis::stLogarithmic);
}

// --- The continuous log ---

TEST_F(AnalysisWindowTest, RecordWritesEachReadingAsItArrivesInTheCommandLinesCsvLayout) {
  Open(SimulatedSignal::Sine(1000, 10000));
  const std::string name = InWorkDir("log.csv");
  // Queues the file name for the save dialog that the Record button opens.
  Boxes.AnswerSave(name);
  Analysis()->RecordButton->click();
  EXPECT_EQ(Analysis()->RecordButton->text(), "Stop recording");
  FillBuffers(3);
  const std::string text = Read(name);
  const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5) << text;  // header, three readings, and the empty rest after the last LF
  EXPECT_EQ(lines[0], "time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,method");
  // Lines end in LF only, with no CR anywhere in the file.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  for (int k = 1; k <= 3; ++k) {
    const QStringList fields = lines[k].split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 8) << lines[k].toStdString();
    // A trailing Z marks each time as UTC.
    EXPECT_TRUE(fields[0].endsWith(QLatin1Char('Z')));
    EXPECT_NEAR(fields[1].toDouble(), 1000, 1e-3);
    EXPECT_TRUE(fields[3].isEmpty()) << "no nominal: no deviation";
  }
  Analysis()->RecordButton->click();
  FillBuffers(1);
  // The one buffer after Stop left the file byte for byte as it was.
  EXPECT_EQ(Read(name), text) << "stopped";

  // tavric-count reads the log back: three readings a second apart.
  const CommandOutcome back = RunCommand(std::string("'") + TAVRIC_COUNT + "' --readings '" + name + "'");
  EXPECT_EQ(back.Status, 0) << back.Err;
  // rfind with position 0 only looks at the start, so this is a starts-with test.
  EXPECT_EQ(back.Out.rfind("readings  3, 1 s apart\n", 0), 0u) << back.Out;
}

TEST_F(AnalysisWindowTest, AFullDiskStopsTheLogWithAMessageAndLeavesWholeLines) {
  FullDisk disk;
  // Skips rather than fails when the small file system cannot be mounted.
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  Open(Noisy(1000, 30));
  const std::string name = disk.FilePath("log.csv");
  Boxes.AnswerSave(name);
  Analysis()->RecordButton->click();
  // Queues OK for the message box the full disk is expected to raise.
  Boxes.AnswerMessage(ModalResult::mrOk);
  // Feeds one buffer at a time and stops at the first message, giving up after 80.
  for (int k = 0; k < 80 && Boxes.Messages.empty(); ++k) FillBuffers(1);
  ASSERT_EQ(Boxes.Messages.size(), 1u) << "4 KB hold fewer than 80 lines";
  EXPECT_EQ(Boxes.Messages[0].Text.rfind("The log stopped: ", 0), 0u) << Boxes.Messages[0].Text;
  EXPECT_EQ(Analysis()->RecordButton->text(), "Record...");
  const std::string text = Read(name);
  ASSERT_FALSE(text.empty());
  // The file ends in a newline, so no half-written line is left at the end.
  EXPECT_EQ(text.back(), '\n');
  // trimmed drops the final newline, so split yields no empty last line; each line must hold 7
  // commas, that is 8 fields.
  for (const QString& line : QString::fromStdString(text).trimmed().split(QLatin1Char('\n')))
    EXPECT_EQ(line.count(QLatin1Char(',')), 7) << line.toStdString();
}

// --- Export ---

TEST(ExportFileTest, OnlyRegularFilesAndLinksWithinTheFolderAreWritten) {
  TempDir folder, elsewhere;
  const std::string outside = elsewhere.FilePath("precious.txt");
  std::filesystem::create_directory(folder.FilePath("sub"));
  // Opening a FIFO for writing blocks until a reader appears, so this case shows whether the
  // writer refuses it without waiting.
  ASSERT_EQ(::mkfifo(folder.FilePath("fifo.csv").c_str(), 0600), 0);
  {
    // The file outside the folder whose "keep" must survive every case.
    std::FILE* file = std::fopen(outside.c_str(), "w");
    std::fputs("keep", file);
    std::fclose(file);
    file = std::fopen(folder.FilePath("old.csv").c_str(), "w");
    std::fputs("old", file);
    std::fclose(file);
  }
  // away.csv leads out of the folder, near.csv is a relative link to old.csv beside it, and
  // dangling.csv leads to a file that does not exist.
  std::filesystem::create_symlink(outside, folder.FilePath("away.csv"));
  std::filesystem::create_symlink("old.csv", folder.FilePath("near.csv"));
  std::filesystem::create_symlink(folder.FilePath("nothing"), folder.FilePath("dangling.csv"));

  const struct {
    const char* Name;
    ExportTarget Expected;
  } cases[] = {{"new.csv", ExportTarget::New},
               {"old.csv", ExportTarget::Existing},
               {"near.csv", ExportTarget::Existing},
               {"fifo.csv", ExportTarget::NotRegular},
               {"sub", ExportTarget::NotRegular},
               {"away.csv", ExportTarget::LinkElsewhere},
               {"dangling.csv", ExportTarget::LinkElsewhere}};
  for (const auto& c : cases) {
    EXPECT_EQ(ExamineExportTarget(folder.FilePath(c.Name)), c.Expected) << c.Name;
    const int result = WriteExportFile(folder.FilePath(c.Name), "new");
    // Only New and Existing may be written; WriteExportFile returns 0 on success and anything else
    // on refusal.
    const bool writable = c.Expected == ExportTarget::New || c.Expected == ExportTarget::Existing;
    EXPECT_EQ(result == 0, writable) << c.Name << ": " << result;
  }
  EXPECT_EQ(Read(outside), "keep");
  EXPECT_EQ(Read(folder.FilePath("old.csv")), "new") << "through the link beside it";
  // Writing through near.csv left it a link and did not replace it with a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(folder.FilePath("near.csv")));
  // /dev/null and a terminal are devices: refused without a write.
  EXPECT_NE(WriteExportFile("/dev/null", "x"), 0);
}

TEST_F(AnalysisWindowTest, ExportAsksBeforeReplacingAndNeverHangsOnAFifoOrFollowsALinkAway) {
  Open(SimulatedSignal::Sine(1000, 10000));
  FillBuffers(3);
  const std::string base = InWorkDir("run");
  const std::string outside = InWorkDir("sub/precious.csv");
  // outside lies in sub, another folder than the one base names, so a link to it leaves the
  // export's folder.
  QDir(WorkDir.path()).mkdir(QStringLiteral("sub"));
  WriteText(outside, "keep");

  // A FIFO where the csv goes: refused at once, nothing written.
  ASSERT_EQ(::mkfifo((base + ".csv").c_str(), 0600), 0);
  Boxes.AnswerSave(base + ".csv");
  Boxes.AnswerMessage(ModalResult::mrOk);
  // The click takes the name from the save dialog, then examines the targets before writing.
  Analysis()->ExportButton->click();
  ASSERT_EQ(Boxes.Messages.size(), 1u);
  EXPECT_NE(Boxes.Messages[0].Text.find("not a regular file"), std::string::npos) << Boxes.Messages[0].Text;
  // The phase file's absence shows the refusal came before that file was written.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(base + ".phase.txt")));
  ::unlink((base + ".csv").c_str());

  // A link to another folder where the phase file goes: refused, the file it leads to untouched.
  std::filesystem::create_symlink(outside, base + ".phase.txt");
  Boxes.AnswerSave(base + ".csv");
  Boxes.AnswerMessage(ModalResult::mrOk);
  Analysis()->ExportButton->click();
  // Messages accumulate across clicks, so the second refusal is entry 1.
  ASSERT_EQ(Boxes.Messages.size(), 2u);
  EXPECT_NE(Boxes.Messages[1].Text.find("a link to another folder"), std::string::npos);
  EXPECT_EQ(Read(outside), "keep");
  ::unlink((base + ".phase.txt").c_str());

  // A first export writes everything without asking; a second asks, and No keeps the old files.
  Boxes.AnswerSave(base + ".csv");
  Analysis()->ExportButton->click();
  // Still two: the first clean export showed no message at all.
  ASSERT_EQ(Boxes.Messages.size(), 2u);
  // The eight files one export derives from the chosen csv name, each expected to be non-empty.
  for (const char* suffix : {".csv", ".phase.txt", "-statistics.csv", "-deviations.csv", "-trend.png",
                             "-phase.svg", "-spectrum.png", "-allan.svg"})
    EXPECT_TRUE(QFileInfo(QString::fromStdString(base + suffix)).size() > 0) << suffix;
  // Marks one file with "old", so a replacement shows in its content.
  WriteText(base + "-statistics.csv", "old");
  Boxes.AnswerSave(base + ".csv");
  Boxes.AnswerMessage(ModalResult::mrNo);
  Analysis()->ExportButton->click();
  ASSERT_EQ(Boxes.Messages.size(), 3u);
  // The question offers Yes and No, and No must leave the marked file as it was.
  EXPECT_EQ(Boxes.Messages[2].Buttons, MsgDlgButtons::mbYesNo);
  EXPECT_EQ(Read(base + "-statistics.csv"), "old");
  Boxes.AnswerSave(base + ".csv");
  Boxes.AnswerMessage(ModalResult::mrYes);
  Analysis()->ExportButton->click();
  // After Yes the statistics file is rewritten and starts with N,3 for the three readings.
  EXPECT_EQ(Read(base + "-statistics.csv").rfind("N,3\n", 0), 0u) << Read(base + "-statistics.csv");
}

}  // namespace
}  // namespace Tavric
