/*
 * Carries a signal out of its handler through a nonblocking socket pair. The handler writes one
 * byte; a Qt notifier on the other end wakes the GUI thread, where Drain empties the pair and
 * calls the callback. The previous dispositions are stored at construction and put back in the
 * destructor.
 */
#include "ui/ShutdownSignals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace Tavric {

namespace {

// [0] is written by the handler, [1] read on the GUI thread.
int SignalPipe[2] = {-1, -1};

// Only async-signal-safe calls in here: one write of one byte.
void OnSignalDelivered(int signalNumber) {
  // The handler can interrupt code between a failing call and its read of errno; write may change
  // errno, so it is restored.
  const int savedErrno = errno;
  const char byte = static_cast<char>(signalNumber);
  [[maybe_unused]] const ssize_t written = ::write(SignalPipe[0], &byte, 1);
  errno = savedErrno;
}

}  // namespace

ShutdownSignals::ShutdownSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), OnSignal(std::move(onSignal)) {
  // The pair is one static for the process, reachable from the handler, so a second instance would
  // overwrite it.
  if (SignalPipe[0] != -1) throw std::logic_error("ShutdownSignals installed twice");
  // Nonblocking, so the handler's write never stalls when the buffer is full and Drain's read loop
  // stops once the pair is empty.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0) {
    throw std::runtime_error("Cannot create the signal pipe");
  }
  Notifier = new QSocketNotifier(SignalPipe[1], QSocketNotifier::Read, this);
  connect(Notifier, &QSocketNotifier::activated, this, &ShutdownSignals::Drain);

  struct sigaction action {};
  action.sa_handler = OnSignalDelivered;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < HandledSignals.size(); ++i) {
    ::sigaction(HandledSignals[i], nullptr, &Previous[i]);
    // Started under nohup: the hang-up the caller asked to ignore stays ignored.
    if (HandledSignals[i] == SIGHUP && Previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(HandledSignals[i], &action, nullptr);
  }
}

// Handlers are restored before the pair is closed, so that no signal arriving now writes to a
// closed descriptor.
ShutdownSignals::~ShutdownSignals() {
  for (std::size_t i = 0; i < HandledSignals.size(); ++i)
    ::sigaction(HandledSignals[i], &Previous[i], nullptr);
  delete Notifier;
  ::close(SignalPipe[0]);
  ::close(SignalPipe[1]);
  // Marked free again, so that a later instance may install itself.
  SignalPipe[0] = SignalPipe[1] = -1;
}

void ShutdownSignals::Drain() {
  char bytes[16];
  ssize_t count = 0;
  bool delivered = false;
  while ((count = ::read(SignalPipe[1], bytes, sizeof bytes)) > 0) delivered = true;
  if (delivered) OnSignal();
}

}  // namespace Tavric
