// The road of one buffer through the window allocates nothing of its own beyond the reading
// text (which fits a short string's own storage) and, when a line is due, the recorder's line.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dialogs/ScriptedDialogs.h"
#include "platform/wavein/SimulatedWaveIn.h"
#include "support/AllocationCounter.h"
#include "support/TwoRatioScreens.h"
#include "ui/BufferPoster.h"
#include "ui/DisplayImage.h"
#include "ui/InputMenu.h"
#include "ui/MainFormPeer.h"
#include "ui/MainUnit.h"
#include "ui/RemoteLink.h"

const Tavric::TwoRatioScreens Screens;

namespace Tavric {
namespace {

// A 1000 Hz square wave, 2000 band exits a second, whose level alternates from one second to the
// next between the orange and the green band, so the gauge changes its text and colours each time.
std::vector<int16_t> OneKilohertz() {
  std::vector<int16_t> samples(2 * DefaultSampleRate, 0);
  for (int second = 0; second < 2; ++second) {
    const int16_t level = second == 0 ? 9000 : 1000;
    for (int i = 1; i < DefaultSampleRate; ++i) {
      samples[second * DefaultSampleRate + i] =
          (int64_t{i - 1} * 2000 / (DefaultSampleRate - 1)) % 2 == 0 ? level : -level;
    }
  }
  return samples;
}

// What asking Qt to repaint a shown widget costs at the least, counted the way a buffer is: the
// window posts itself an update request, a new event each time, whichever way update() is called
// (repaint() would paint inside the buffer's road, which costs far more).
std::size_t RepaintRequestCost(QWidget& window) {
  auto* probe = new QWidget(&window);
  probe->setGeometry(0, 0, 8, 8);
  probe->show();
  const QRegion area(0, 0, 8, 8);
  QApplication::processEvents();
  AllocationCounter::Start();
  probe->update(area);
  const std::size_t cost = AllocationCounter::Stop();
  QApplication::processEvents();
  delete probe;
  return cost;
}

struct BufferCase {
  const char* Name;
  bool StatusWords;        // averaging on and the recorder running, so "Averaging" and "Recording" show
  qreal Ratio;             // the device pixel ratio of the window's screen
  bool Reference = false;  // a reference tone on the second channel, measured with each buffer
  bool Served = false;     // --scpi: each reading is pushed to the SCPI server
};

void PrintTo(const BufferCase& c, std::ostream* out) {
  *out << c.Name;
}

class BufferAllocation : public testing::TestWithParam<BufferCase> {};

TEST_P(BufferAllocation, AnAnalysedAndDrawnBufferAllocatesOnlyQtsRepaintRequest) {
  if (!AllocationCounter::Works) GTEST_SKIP() << "a sanitizer owns malloc here";
  QTemporaryDir workDir;
  const QString previousDir = QDir::currentPath();
  QDir::setCurrent(workDir.path());
  SimulatedWaveIn sound;
  sound.SetSignal(SimulatedSignal::SampleArray(OneKilohertz()));
  sound.SetSecondChannel(SimulatedSignal::Sine(5001, 10000));
  sound.SetPacing(SimulatedPacing::Manual);
  ScriptedDialogs boxes;
  std::vector<std::string> errors;
  MainFormServices services{boxes, [&](const std::string& text) { errors.push_back(text); }, sound};
  RemoteLink remote;
  if (GetParam().Served) {
    ASSERT_EQ(remote.Listen("0"), "");
    services.Remote = &remote;
  }
  auto form = std::make_unique<TMainForm>(services);
  TMainFormPeer peer(*form);
  QScreen* screen = TwoRatioScreens::At(GetParam().Ratio);
  form->setScreen(screen);
  form->move(screen->geometry().topLeft() + QPoint(40, 40));
  form->show();
  if (GetParam().StatusWords) {
    peer.Menu.AverageOnMenu->trigger();
    // A line a minute: the first buffer writes one, the counted ones are not due.
    peer.Menu.RecorderInterval1m->trigger();
    boxes.AnswerSave(workDir.filePath("log.dat").toStdString());
    peer.Menu.RecorderFileMenu->trigger();
    peer.Menu.RecorderStartStopMenu->trigger();
    ASSERT_TRUE(peer.Recorder.RecorderActive);
  }
  if (GetParam().Reference) {
    boxes.AnswerInput("5000");
    peer.Menu.InputChoice->ReferenceItem->trigger();
    ASSERT_EQ(peer.Capture.WaveIn->WaveFormat->nChannels, 2);
  }

  const std::size_t repaintRequest = RepaintRequestCost(*form);

  // A client waits for three readings, which the buffers below push.
  const int client = GetParam().Served ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
  if (GetParam().Served) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(remote.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string read = "SAMP:COUN 3;:READ?\n";
    ASSERT_EQ(::send(client, read.data(), read.size(), 0), static_cast<ssize_t>(read.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server has it
  }

  std::vector<std::size_t> perBuffer;
  for (int buffer = 0; buffer < 6; ++buffer) {
    ASSERT_TRUE(sound.FillNextBuffer());
    AllocationCounter::Start();
    QCoreApplication::sendPostedEvents(form.get(), BufferFilledEvent::EventType());
    perBuffer.push_back(AllocationCounter::Stop());
    QApplication::processEvents();  // the repaint, outside the count
  }
  EXPECT_EQ(peer.Capture.WaveIn->BuffersReturned(), 6);
  EXPECT_EQ(peer.DisplayImage->Picture().devicePixelRatio(), GetParam().Ratio);
  // The first buffers may set up what is kept for the run; afterwards only Qt's own repaint
  // request remains.
  EXPECT_LE(repaintRequest, 1u);
  EXPECT_EQ(std::vector<std::size_t>(perBuffer.begin() + 3, perBuffer.end()),
            std::vector<std::size_t>(3, repaintRequest))
      << testing::PrintToString(perBuffer);
  if (GetParam().Reference) {
    EXPECT_NEAR(peer.State.Latest.Frequency, 1000 * 5000 / 5001.0, 1e-6) << "the reference was measured";
  }
  if (GetParam().Served) {
    std::string answer;
    char c = 0;
    timeval wait{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    while (::recv(client, &c, 1, 0) == 1 && c != '\n') answer += c;
    ::close(client);
    EXPECT_EQ(answer.substr(0, 6), "+1.000") << answer;
    EXPECT_EQ(std::count(answer.begin(), answer.end(), ','), 2) << answer;
  }
  EXPECT_TRUE(errors.empty());
  form.reset();
  QSettings(QStringLiteral("Tavric"), QStringLiteral("Tavric")).clear();
  QDir::setCurrent(previousDir);
}

INSTANTIATE_TEST_SUITE_P(Readings, BufferAllocation,
                         testing::Values(BufferCase{"Plain", false, 1.0},
                                         BufferCase{"StatusWords", true, 1.0},
                                         BufferCase{"PlainAtRatio2", false, 2.0},
                                         BufferCase{"StatusWordsAtRatio2", true, 2.0},
                                         BufferCase{"WithReference", true, 1.0, true},
                                         BufferCase{"Served", false, 1.0, false, true}),
                         [](const testing::TestParamInfo<BufferCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace Tavric
