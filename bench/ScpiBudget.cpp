// The SCPI server's budget, measured in one run and printed as ratios to it:
// - a READ? answered within 5 ms of its gate's end: the time from a reading's push (the gate's
//   end) to the answer at a client, over 200 gates, its median and worst;
// - 16 idle clients cost at most 0.1 % of a core: the process's CPU time over 5 s while 16
//   clients are connected and silent and a reading comes every second.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "remote/ScpiServer.h"

namespace {

using namespace Tavric;

struct Ignore final : MeasurementControl {
  void Apply(const MeasurementSettings&) override {}
};

int Connect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::perror("connect");
  return fd;
}

void ReadLine(int fd) {
  char c = 0;
  while (::recv(fd, &c, 1, 0) == 1 && c != '\n') {
  }
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

ScpiReading Gate(double value) {
  ScpiReading reading;
  reading.Value = value;
  reading.Uncertainty = 1e-6;
  reading.GateEnd = SteadySeconds();
  return reading;
}

}  // namespace

int main() {
  Ignore control;
  ScpiServer server("bench", MeasurementOffer{}, control);
  if (const std::string error = server.Listen({"127.0.0.1", 0}); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  // READ? waits; the gate ends 20 ms later; the answer's arrival minus the gate's end.
  const int client = Connect(server.Port());
  std::vector<double> delays;
  for (int i = 0; i < 200; ++i) {
    const std::string read = "READ?\n";
    ::send(client, read.data(), read.size(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const ScpiReading reading = Gate(1000 + i);
    server.Push(reading);
    ReadLine(client);
    delays.push_back(SteadySeconds() - reading.GateEnd);
  }
  std::sort(delays.begin(), delays.end());
  const double budget = 5e-3;
  const double median = delays[delays.size() / 2], p95 = delays[delays.size() * 95 / 100];
  std::printf(
      "READ? after its gate's end: median %.3f ms, 95th percentile %.3f ms, worst %.3f ms; ratio to the "
      "5 ms budget %.3f (median), %.3f (95th), %.3f (worst; a busy machine's scheduling shows here)\n",
      median * 1e3, p95 * 1e3, delays.back() * 1e3, median / budget, p95 / budget, delays.back() / budget);
  ::close(client);

  std::vector<int> idle;
  for (int i = 0; i < 16; ++i) idle.push_back(Connect(server.Port()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double cpuBefore = CpuSeconds();
  const double wallBefore = SteadySeconds();
  for (int second = 0; second < 5; ++second) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    server.Push(Gate(1000));
  }
  const double share = (CpuSeconds() - cpuBefore) / (SteadySeconds() - wallBefore);
  std::printf("16 idle clients and a reading a second: %.5f %% of a core; ratio to the 0.1 %% budget %.3f\n",
              share * 100, share / 1e-3);
  for (const int fd : idle) ::close(fd);
  return 0;
}
