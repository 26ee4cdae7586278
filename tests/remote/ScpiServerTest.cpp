// The server on real sockets: clients served at once, each line answered, and hostile clients
// (junk, overlong lines, a thousand connections opened and dropped, one that never reads) dropped
// or put right while the measurement goes on and the other clients are served.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "TavricVersion.h"
#include "remote/ScpiServer.h"

namespace Tavric {
namespace {

class Settings final : public MeasurementControl {
 public:
  void Apply(const MeasurementSettings& settings) override { Current = settings; }
  MeasurementSettings Current;
};

// A reading every 10 ms, as a measurement pushes them, from its own thread.
class Gates {
 public:
  Gates(ScpiServer& server, Settings& settings)
      : Thread([this, &server, &settings] {
          for (int i = 1; !Stop; ++i) {
            ScpiReading reading;
            reading.Value = 1000 + i * 1e-3;
            reading.Uncertainty = 1e-4;
            reading.Settings = settings.Current;
            reading.GateEnd = SteadySeconds();
            server.Push(reading);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~Gates() {
    Stop = true;
    Thread.join();
  }

 private:
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

class Connection {
 public:
  explicit Connection(uint16_t port) : Fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Connected = ::connect(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { ::close(Fd); }

  bool Send(const std::string& text) const {
    return ::send(Fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // One line of answer, without its newline; empty after 5 s or when the server closed.
  std::string Line() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Pending.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd polled{Fd, POLLIN, 0};
      if (::poll(&polled, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::recv(Fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      Pending.append(chunk, static_cast<size_t>(got));
    }
    const size_t newline = Pending.find('\n');
    if (newline == std::string::npos) return {};
    std::string line = Pending.substr(0, newline);
    Pending.erase(0, newline + 1);
    return line;
  }
  std::string Query(const std::string& line) {
    Send(line + "\n");
    return Line();
  }
  // Whether the server has closed this connection, waiting up to 5 s.
  bool Closed() const {
    for (int i = 0; i < 50; ++i) {
      pollfd polled{Fd, POLLIN, 0};
      if (::poll(&polled, 1, 100) > 0) {
        char chunk[65536];
        const ssize_t got = ::recv(Fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
      }
    }
    return false;
  }

  int Fd;
  bool Connected = false;

 private:
  std::string Pending;
};

TEST(ScpiServer, ListensOnLoopbackUnlessAnAddressIsGiven) {
  struct Case {
    const char* Text;
    bool Good;
    const char* Host;
    uint16_t Port;
  };
  for (const Case& c : {Case{"5025", true, "127.0.0.1", 5025}, Case{"0.0.0.0:5025", true, "0.0.0.0", 5025},
                        Case{"192.168.1.7:0", true, "192.168.1.7", 0}, Case{"65536", false, "", 0},
                        Case{"host:5025", false, "", 0}, Case{"", false, "", 0}, Case{"5025x", false, "", 0},
                        Case{":5025", false, "", 0}}) {
    const auto parsed = ParseListenAddress(c.Text);
    ASSERT_EQ(parsed.has_value(), c.Good) << c.Text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->Host, c.Host);
    EXPECT_EQ(parsed->Port, c.Port);
  }
}

TEST(ScpiServer, ServesEveryClientWhileHostileOnesAreDealtWith) {
  Settings settings;
  MeasurementOffer offer;
  offer.GateMin = 0.01;
  offer.GateDefault = 0.01;
  settings.Current.GateSeconds = 0.01;
  ScpiServer server("test", offer, settings);
  ASSERT_EQ(server.Listen({"127.0.0.1", 0}), "");
  Gates gates(server, settings);

  Connection good(server.Port());
  Connection idle(server.Port());  // connects and sends nothing
  ASSERT_TRUE(good.Connected);
  EXPECT_EQ(good.Query("*IDN?"), std::string("Tavric,test,0,") + TavricVersion);

  Connection junk(server.Port());
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 37) % 256);
  junk.Send(bytes + "\n");
  EXPECT_EQ(junk.Query("SYST:ERR?").substr(0, 3), "-10");  // one error queue: the instrument's
  EXPECT_EQ(junk.Query("*CLS;*OPC?"), "1");

  Connection overlong(server.Port());
  overlong.Send(std::string(1 << 20, 'A'));
  EXPECT_EQ(overlong.Query("\nSYST:ERR?"), "-223,\"Too much data;line longer than 64 KiB\"");

  Connection deaf(server.Port());  // asks and asks and never reads
  std::string flood;
  for (int i = 0; i < 1000; ++i) flood += "*IDN?;*IDN?;*IDN?;*IDN?\n";
  ::shutdown(deaf.Fd, SHUT_RD);
  for (int i = 0; i < 400 && deaf.Send(flood); ++i) {
    if (i % 20 == 0) {
      EXPECT_EQ(good.Query("SAMP:COUN 2;:READ?").size(), 2 * 15 + 1);
    }
  }

  for (int i = 0; i < 1000; ++i) Connection dropped(server.Port());

  // The measurement went on through all of it, and every other client is still served.
  EXPECT_EQ(good.Query("SAMP:COUN 5;:READ?").size(), 5 * 15 + 4);
  EXPECT_EQ(good.Query("SYST:ERR?"), "0,\"No error\"");
  EXPECT_EQ(junk.Query("*OPC?"), "1");
  EXPECT_EQ(overlong.Query("*OPC?"), "1");
  EXPECT_EQ(idle.Query("*OPC?"), "1");
  EXPECT_LE(server.Clients(), ScpiServer::MaxClients);
}

TEST(ScpiServer, DropsTheClientThatNeverReads) {
  Settings settings;
  ScpiServer server("test", MeasurementOffer{}, settings);
  ASSERT_EQ(server.Listen({"127.0.0.1", 0}), "");
  Connection deaf(server.Port());
  const int small = 4096;
  ::setsockopt(deaf.Fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::string flood;
  for (int i = 0; i < 1000; ++i) flood += "SYST:ERR?;*IDN?;*IDN?\n";
  bool sending = true;
  for (int i = 0; i < 2000 && sending; ++i) sending = deaf.Send(flood);
  // Either a send failed because the server closed it, or it is closed now.
  EXPECT_TRUE(!sending || deaf.Closed());
}

TEST(ScpiServer, AnswersWaitingQueriesWhenTheMeasurementEnds) {
  Settings settings;
  ScpiServer server("test", MeasurementOffer{}, settings);
  ASSERT_EQ(server.Listen({"127.0.0.1", 0}), "");
  Connection client(server.Port());
  client.Send("READ?\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server.EndMeasurement();
  EXPECT_EQ(client.Line(), "+9.91000000000000E+037");
  EXPECT_EQ(client.Query("SYST:ERR?"), "-420,\"Query UNTERMINATED;the measurement has ended\"");
}

}  // namespace
}  // namespace Tavric
