/*
 * Parses listen addresses and runs the SCPI server on a single poll() thread. Listen opens a
 * nonblocking IPv4 socket and an eventfd, then starts Serve on its own thread. Push and
 * EndMeasurement may be called from any thread: they fill a mutex-guarded ring or set a flag, then
 * write the eventfd so that poll() returns. Each pass of Serve does the following in order: it
 * computes a timeout from the earliest session deadline, polls, feeds received lines to each
 * client's ScpiSession, hands queued readings to every session, ticks them, flushes answers, drops
 * dead clients and accepts new ones. All clients share the one Instrument held in Loop.
 */
#include "remote/ScpiServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "remote/ScpiSession.h"

namespace Tavric {

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  ListenAddress address;
  const size_t colon = text.rfind(':');
  std::string_view port = text;
  if (colon != std::string_view::npos) {
    address.Host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    in_addr parsed{};
    if (inet_pton(AF_INET, address.Host.c_str(), &parsed) != 1) return std::nullopt;
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars must consume the entire port text, and the value must fit 16 bits. "5025x" stops
  // early, "70000" exceeds 65535, and "ADDR:" leaves an empty port; each of these gives nothing.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535)
    return std::nullopt;
  address.Port = static_cast<uint16_t>(value);
  return address;
}

namespace {

// A single connection, holding bytes received but not yet split into lines, answers not yet sent,
// and its own session. It owns the descriptor and closes it on destruction, which is why it cannot
// be copied.
struct Client {
  Client(int fd, Instrument& instrument) : Fd(fd), Session(instrument) {}
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() { ::close(Fd); }

  int Fd;
  std::string In;
  std::string Out;
  bool Discarding = false;  // the rest of an overlong line
  bool Dropped = false;     // closed by the client, or its answers go unread
  ScpiSession Session;
};

}  // namespace

// Holds the shared Instrument and the clients that refer to it; the header only needs to name the
// type.
struct ScpiServer::Loop {
  Loop(std::string model, const MeasurementOffer& offer, MeasurementControl& control)
      : Shared(std::move(model), offer, control) {}
  Instrument Shared;
  std::vector<std::unique_ptr<Client>> Clients;
};

ScpiServer::ScpiServer(std::string model, const MeasurementOffer& offer, MeasurementControl& control)
    : State(std::make_unique<Loop>(std::move(model), offer, control)) {}

// Stopping is set before the wake, so once poll() returns the loop leaves at its while check. The
// thread is joined before the clients are destroyed, so no descriptor is closed while Serve may
// still use it.
ScpiServer::~ScpiServer() {
  Stopping = true;
  Wake();
  if (Thread.joinable()) Thread.join();
  State->Clients.clear();
  if (ListenFd >= 0) ::close(ListenFd);
  if (WakeFd >= 0) ::close(WakeFd);
}

std::string ScpiServer::Listen(const ListenAddress& address) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(address.Port);
  if (inet_pton(AF_INET, address.Host.c_str(), &socketAddress.sin_addr) != 1)
    return address.Host + " is not an IPv4 address";
  // The socket is nonblocking so that the accept loop in Serve ends with an error once no
  // connection is pending, instead of blocking.
  ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (ListenFd < 0) return std::string("cannot open a socket: ") + std::strerror(errno);
  const int on = 1;
  ::setsockopt(ListenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const std::string where = address.Host + ":" + std::to_string(address.Port);
  if (::bind(ListenFd, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress) != 0)
    return "cannot listen on " + where + ": " + std::strerror(errno);
  if (::listen(ListenFd, 64) != 0) return "cannot listen on " + where + ": " + std::strerror(errno);
  // With Port 0 the kernel picks a free port; getsockname reads back the one actually bound, which
  // Port() then reports.
  socklen_t length = sizeof socketAddress;
  ::getsockname(ListenFd, reinterpret_cast<sockaddr*>(&socketAddress), &length);
  BoundPort = ntohs(socketAddress.sin_port);
  // The thread starts only after both descriptors exist, because Serve polls both. If a step
  // fails, the descriptors already opened stay set and the destructor closes them.
  WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (WakeFd < 0) return std::string("cannot make an event: ") + std::strerror(errno);
  Thread = std::thread([this] { Serve(); });
  return {};
}

// Does nothing before Listen has created the event. Each write adds 1 to the eventfd counter,
// which makes it readable for poll().
void ScpiServer::Wake() noexcept {
  if (WakeFd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(WakeFd, &one, sizeof one);
}

// Writes to the slot after the newest reading; when the ring is full, that slot holds the oldest
// reading, so Start moves on by one. With InboxSize 64, a 65th unread reading overwrites the first
// and Count stays 64.
void ScpiServer::Push(const ScpiReading& reading) noexcept {
  {
    const std::lock_guard lock(InboxMutex);
    Inbox[(InboxStart + InboxCount) % InboxSize] = reading;
    if (InboxCount < InboxSize)
      ++InboxCount;
    else
      InboxStart = (InboxStart + 1) % InboxSize;
  }
  Wake();
}

void ScpiServer::EndMeasurement() noexcept {
  Ended = true;
  Wake();
}

void ScpiServer::Serve() {
  std::vector<std::unique_ptr<Client>>& clients = State->Clients;
  std::vector<pollfd> polled;
  std::array<ScpiReading, InboxSize> taken{};
  std::array<char, 16384> chunk{};

  // Sends as much of Out as the socket accepts. It returns false only on a real send error, which
  // gets the client dropped. EAGAIN or a zero-byte send leaves the remainder for a later pass,
  // when POLLOUT is requested.
  const auto send = [](Client& client) {
    while (!client.Out.empty()) {
      const ssize_t sent =
          ::send(client.Fd, client.Out.data(), client.Out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent <= 0) return sent == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      client.Out.erase(0, static_cast<size_t>(sent));
    }
    return true;
  };
  // Runs each complete line in In and keeps the unfinished tail. After an overlong line,
  // Discarding skips the first newline-ended piece, which is the rest of that line. A tail that
  // still exceeds LineBytes is thrown away, TooMuchData is queued once, and Discarding is set.
  const auto lines = [](Client& client, double now) {
    size_t from = 0;
    for (size_t newline; (newline = client.In.find('\n', from)) != std::string::npos; from = newline + 1) {
      if (client.Discarding) {
        client.Discarding = false;
        continue;
      }
      std::string line = client.In.substr(from, newline - from);
      // Also accepts CRLF line endings.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      client.Session.RunLine(std::move(line), now, client.Out);
    }
    client.In.erase(0, from);
    if (client.In.size() > LineBytes) {
      if (!client.Discarding) client.Session.Errors().Push(ScpiError::TooMuchData, "line longer than 64 KiB");
      client.In.clear();
      client.Discarding = true;
    }
  };

  while (!Stopping) {
    double now = SteadySeconds();
    std::optional<double> deadline;
    // The earliest deadline among all sessions bounds the poll timeout. For example, a deadline
    // 0.0014 s away gives ceil(1.4) = 2 ms. A deadline already past gives 0, no deadline at all
    // gives -1 (wait indefinitely), and the timeout is capped at 60 s.
    for (const auto& client : clients)
      if (const auto due = client->Session.Deadline()) deadline = deadline ? std::min(*deadline, *due) : *due;
    const int timeout =
        deadline ? static_cast<int>(std::clamp(std::ceil((*deadline - now) * 1000), 0.0, 60000.0)) : -1;

    polled.clear();
    // The order is fixed: index 0 is the eventfd, index 1 the listening socket, and client i sits
    // at i + 2. The reads below rely on this, and clients are only removed or added after those
    // reads.
    polled.push_back({WakeFd, POLLIN, 0});
    polled.push_back({ListenFd, POLLIN, 0});
    for (const auto& client : clients)
      polled.push_back({client->Fd, static_cast<short>(POLLIN | (client->Out.empty() ? 0 : POLLOUT)), 0});
    // A poll error other than an interrupting signal ends the loop, and with it the thread.
    if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
    now = SteadySeconds();

    for (size_t i = 0; i < clients.size(); ++i) {
      Client& client = *clients[i];
      const short events = polled[i + 2].revents;
      // POLLHUP and POLLERR also lead to recv, which then returns 0 or an error and marks the
      // client dropped.
      if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t got = ::recv(client.Fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          client.Dropped = true;
          continue;
        }
        if (got > 0) {
          client.In.append(chunk.data(), static_cast<size_t>(got));
          lines(client, now);
        }
      }
    }

    // Reading the eventfd resets its counter, so any later Push wakes the next poll(). The ring is
    // copied out and the lock released before sessions run, so Push never waits on session work.
    // Each reading reaches every client, in arrival order.
    if ((polled[0].revents & POLLIN) != 0) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(WakeFd, &count, sizeof count);
      size_t n = 0;
      {
        const std::lock_guard lock(InboxMutex);
        for (; n < InboxCount; ++n) taken[n] = Inbox[(InboxStart + n) % InboxSize];
        InboxStart = InboxCount = 0;
      }
      for (size_t k = 0; k < n; ++k)
        for (const auto& client : clients) client->Session.Take(taken[k], now, client->Out);
      // Setting Ended also wrote the eventfd, so it is noticed here. Shared.End lets each
      // session's Tick below finish its collection.
      if (Ended && !State->Shared.Ended()) State->Shared.End();
    }
    // Every session is ticked on every pass, whatever woke the loop; this is where deadlines and
    // the ended measurement end waits.
    for (const auto& client : clients) client->Session.Tick(now, client->Out);

    for (const auto& client : clients)
      if (!client->Dropped && (!send(*client) || client->Out.size() > OutputBytes)) client->Dropped = true;
    std::erase_if(clients, [](const std::unique_ptr<Client>& client) { return client->Dropped; });

    // accept4 repeats until it fails, which is normally EAGAIN once the queue is empty.
    // Connections beyond MaxClients are accepted and closed at once. New clients are first polled
    // on the next pass.
    if ((polled[1].revents & POLLIN) != 0) {
      while (true) {
        const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        if (clients.size() >= MaxClients) {
          ::close(fd);
          continue;
        }
        clients.push_back(std::make_unique<Client>(fd, State->Shared));
      }
    }
    // Published atomically for Clients() on other threads.
    ClientCount = clients.size();
  }
}

}  // namespace Tavric
