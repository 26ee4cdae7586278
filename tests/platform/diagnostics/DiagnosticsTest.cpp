#include "platform/diagnostics/Diagnostics.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace Tavric {
namespace {

// The libraries print through the C stream stderr, as the fprintf here does. The swap of that
// stream cannot be undone, so it happens in a child process whose stderr is matched whole.
TEST(DiagnosticsDeathTest, LibraryLinesGoNowhereWhileOurLinesAndQtMessagesStay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        WriteDiagnostic("before");
        KeepLibraryOutputOffStderr();
        std::fprintf(stderr, "ALSA lib pulse.c:242:(pulse_connect) PulseAudio: Unable to connect\n");
        WriteDiagnostic("tavric: sound input lost: no sound for 2.5 s");
        qWarning("a warning of Qt's");
        const QLoggingCategory svg("qt.svg");
        qCWarning(svg, "<input>:1:2: Could not resolve property : linearGradient");
        std::fputs("Expression 'ret' failed\n", stderr);
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "^before\ntavric: sound input lost: no sound for 2.5 s\na warning of Qt's\n$");
}

}  // namespace
}  // namespace Tavric
