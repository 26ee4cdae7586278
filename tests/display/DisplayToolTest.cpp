/*
 * Runs the tavric-display executable as a separate process and checks its PNG against what
 * QtCanvas and DrawReading produce for the same text, prefix, zero padding, status and scale. Each
 * ToolCase pairs a command line with those drawing inputs, and the two images must match pixel for
 * pixel at the expected size. Rejected command lines must exit with code 2, print the usage text
 * on standard error, and leave no file behind. --help and --version must exit with 0 and print to
 * standard output.
 */
#include <gtest/gtest.h>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtMath>

#include <string>

#include "TavricVersion.h"
#include "display/QtCanvas.h"
#include "display/SevenSegment.h"

namespace Tavric {
namespace {

// Arguments is the command line given to the tool. The other fields are what DrawReading receives
// for the same reading, and Scale is also the canvas's device pixel ratio.
struct ToolCase {
  QStringList Arguments;  // before -o FILE
  std::string Text;
  char Prefix;
  bool PadWithZeros;
  DisplayStatus Status;
  qreal Scale = 1.0;
};

class DisplayTool : public testing::TestWithParam<ToolCase> {};

// The picture must be the read-out the program itself would show for the same values.
TEST_P(DisplayTool, WritesThePngTheCanvasDraws) {
  const ToolCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("readout.png"));
  QProcess tool;
  // The output option is appended after the case's own arguments.
  tool.start(QStringLiteral(TAVRIC_DISPLAY_TOOL), c.Arguments + QStringList{QStringLiteral("-o"), file});
  // Waits at most 20 s, and the test stops if the tool has not finished by then.
  ASSERT_TRUE(tool.waitForFinished(20000));
  ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

  QtCanvas expected(c.Scale);
  DrawReading(expected, c.Text, c.Prefix, c.PadWithZeros, c.Status);
  const QImage written(file);
  // The base size of 452 by 104 is scaled and rounded up, so a scale of 1.5 gives 678 by 156.
  ASSERT_EQ(written.size(), QSize(qCeil(452 * c.Scale), qCeil(104 * c.Scale)));
  // Converting to the canvas's pixel format makes the comparison one of pixels, not of storage
  // format.
  EXPECT_EQ(written.convertToFormat(expected.Image().format()), expected.Image());
}

// The cases show that options may come before or after TEXT and PREFIX. --comma sets the decimal
// separator to a comma, --recording sets the status flag, and --pad-zeros pads the digits with
// zeros.
INSTANTIATE_TEST_SUITE_P(
    Options, DisplayTool,
    testing::Values(
        ToolCase{{"12.345", "k"}, "12.345", 'k', false, {AveragingOff, false, '.'}},
        ToolCase{{"440", " "}, "440", ' ', false, {AveragingOff, false, '.'}},
        ToolCase{{"--averaging", "1,0003", "k", "--comma"}, "1,0003", 'k', false, {AveragingOn, false, ','}},
        ToolCase{{"12.3", "M", "--recording", "--pad-zeros"}, "12.3", 'M', true, {AveragingOff, true, '.'}},
        ToolCase{
            {"1.5", "k", "--averaging", "--scale", "2"}, "1.5", 'k', false, {AveragingOn, false, '.'}, 2},
        ToolCase{{"440", " ", "--scale", "1.5"}, "440", ' ', false, {AveragingOff, false, '.'}, 1.5}));

TEST(DisplayToolUsage, BadArgumentsWriteNothing) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("readout.png"));
  // Among them are a scale outside the accepted range and a trailing --scale that has no value.
  const QList<QStringList> bad{
      {"12.345", "-o", file},         // no prefix
      {"12.345", "kHz", "-o", file},  // prefix of more than one character
      {"12.345", "k"},                // no output
      {"12.345", "k", "--loud", "-o", file},
      {"12.345", "k", "-o"},
      {"12.345", "k", "--scale", "0", "-o", file},
      {"12.345", "k", "--scale", "-2", "-o", file},
      {"12.345", "k", "--scale", "9", "-o", file},  // beyond 8
      {"12.345", "k", "--scale", "2x", "-o", file},
      {"12.345", "k", "-o", file, "--scale"},
  };
  for (const QStringList& arguments : bad) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    QProcess tool;
    tool.start(QStringLiteral(TAVRIC_DISPLAY_TOOL), arguments);
    ASSERT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(tool.exitCode(), 2);
    EXPECT_TRUE(tool.readAllStandardError().contains("Usage: tavric-display TEXT PREFIX"));
    // The tool must refuse before it writes anything.
    EXPECT_FALSE(QFile::exists(file));
  }
}

TEST(DisplayToolUsage, HelpAndVersionGoToStandardOutput) {
  QProcess tool;
  tool.start(QStringLiteral(TAVRIC_DISPLAY_TOOL), {QStringLiteral("--help")});
  ASSERT_TRUE(tool.waitForFinished(20000));
  EXPECT_EQ(tool.exitCode(), 0);
  EXPECT_TRUE(tool.readAllStandardOutput().startsWith("Usage: tavric-display TEXT PREFIX"));

  // The same QProcess object is started again once the first run has finished.
  tool.start(QStringLiteral(TAVRIC_DISPLAY_TOOL), {QStringLiteral("--version")});
  ASSERT_TRUE(tool.waitForFinished(20000));
  EXPECT_EQ(tool.exitCode(), 0);
  EXPECT_EQ(tool.readAllStandardOutput().toStdString(),
            std::string("tavric-display ") + TavricVersion + "\n");
}

}  // namespace
}  // namespace Tavric
