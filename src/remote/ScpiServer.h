#pragma once

// The SCPI instrument on a TCP socket: one thread that waits in poll() for clients, readings and
// deadlines, and serves each client line by line (ScpiSession). A client that sends nothing
// costs nothing. A line longer than LineBytes is dropped up to its newline, with -223 queued; a
// client whose unsent answers pass OutputBytes (it does not read them) is dropped, and so are
// connections past MaxClients. Nothing a client sends touches a file.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "remote/Measurement.h"

namespace Tavric {

struct ListenAddress {
  std::string Host = "127.0.0.1";  // the loopback interface unless chosen
  uint16_t Port = 0;               // 0: any free port (tests)
};

// "PORT" or "ADDR:PORT" with an IPv4 address; nothing when it is neither.
[[nodiscard]] std::optional<ListenAddress> ParseListenAddress(std::string_view text);

class ScpiServer {
 public:
  static constexpr size_t LineBytes = 64 * 1024;
  static constexpr size_t OutputBytes = 1024 * 1024;
  static constexpr size_t MaxClients = 64;

  // `model` is *IDN?'s second field. `control` is called on the server's thread.
  ScpiServer(std::string model, const MeasurementOffer& offer, MeasurementControl& control);
  ScpiServer(const ScpiServer&) = delete;
  ScpiServer& operator=(const ScpiServer&) = delete;
  // Closes every connection and joins the thread.
  ~ScpiServer();

  // Listens and starts serving; an error in words, or empty.
  [[nodiscard]] std::string Listen(const ListenAddress& address);
  [[nodiscard]] uint16_t Port() const { return BoundPort; }

  // Any thread: a finished reading. Allocates nothing and does not wait for the server.
  void Push(const ScpiReading& reading) noexcept;
  // Any thread: no more readings will come; queries waiting for them are answered at once.
  void EndMeasurement() noexcept;

  [[nodiscard]] size_t Clients() const { return ClientCount.load(); }

 private:
  struct Loop;
  void Wake() noexcept;
  void Serve();

  std::unique_ptr<Loop> State;
  int ListenFd = -1;
  int WakeFd = -1;
  uint16_t BoundPort = 0;
  std::thread Thread;
  std::atomic<bool> Stopping{false};
  std::atomic<bool> Ended{false};
  std::atomic<size_t> ClientCount{0};

  // Readings from the measurement, until the server's thread takes them; the oldest are
  // overwritten when it falls behind by more than the ring holds.
  static constexpr size_t InboxSize = 64;
  std::mutex InboxMutex;
  std::array<ScpiReading, InboxSize> Inbox{};
  size_t InboxStart = 0, InboxCount = 0;
};

}  // namespace Tavric
