/*
 * Asks the sound server for its default source and its list of sources, using a private main loop
 * that runs synchronously. The code connects without starting a server, waits until the context is
 * ready, then sends two requests. Their callbacks fill a shared Query and count down its Pending
 * field. Everything must finish within the same two-second deadline. Any failure, whether at
 * connection, at a request, at the deadline or from the list callback, gives an empty list rather
 * than a partial one.
 */
#include "platform/devices/ServerSources.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>

namespace Tavric {

namespace {

constexpr auto Patience = std::chrono::seconds(2);
constexpr int PollMicroseconds = 50'000;

struct Query {
  ServerSourceList List;
  // Each request that was sent adds one, and each callback's final answer subtracts one. The loop
  // waits until it reaches 0.
  int Pending = 0;  // answers still to come
  bool Failed = false;
};

void OnServerInfo(pa_context* /*context*/, const pa_server_info* info, void* userdata) {
  auto& query = *static_cast<Query*>(userdata);
  if (info != nullptr && info->default_source_name != nullptr)
    query.List.DefaultSource = info->default_source_name;
  --query.Pending;
}

void OnSourceInfo(pa_context* /*context*/, const pa_source_info* info, int eol, void* userdata) {
  auto& query = *static_cast<Query*>(userdata);
  // A nonzero eol marks the end of the list and carries no source; a negative value means the
  // listing failed.
  if (eol != 0) {
    query.Failed = query.Failed || eol < 0;
    --query.Pending;
    return;
  }
  query.List.Sources.push_back(
      {info->name, info->description != nullptr ? info->description : "", info->channel_map.channels});
}

// Runs the loop until `done` or the deadline; false at the deadline.
template <typename Done>
bool RunUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, Done done) {
  while (!done()) {
    // The deadline is checked once per turn of the loop, so it can be overrun by at most one turn
    // of prepare, poll and dispatch.
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (pa_mainloop_prepare(loop, PollMicroseconds) < 0 || pa_mainloop_poll(loop) < 0 ||
        pa_mainloop_dispatch(loop) < 0)
      return false;
  }
  return true;
}

}  // namespace

ServerSourceList ListServerSources() {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return {};
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Tavric");
  Query query;
  if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    const bool ready = RunUntil(loop, deadline, [&] {
      const pa_context_state_t state = pa_context_get_state(context);
      // The wait also stops when the context fails or terminates; the state check that follows
      // separates these cases from READY.
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (ready && pa_context_get_state(context) == PA_CONTEXT_READY) {
      // Each operation answers once through its callback, which counts Pending down.
      for (pa_operation* op : {pa_context_get_server_info(context, OnServerInfo, &query),
                               pa_context_get_source_info_list(context, OnSourceInfo, &query)}) {
        if (op == nullptr) {
          query.Failed = true;
        } else {
          ++query.Pending;
          pa_operation_unref(op);
        }
      }
      // If either request could not be sent, the loop is not run at all, because Pending could
      // otherwise wait for an answer that never comes.
      if (query.Failed || !RunUntil(loop, deadline, [&] { return query.Pending == 0; })) query.Failed = true;
    } else {
      query.Failed = true;
    }
    // Disconnect is called only when the connect call succeeded, whatever happened afterwards.
    pa_context_disconnect(context);
  }
  if (context != nullptr) pa_context_unref(context);
  pa_mainloop_free(loop);
  return query.Failed ? ServerSourceList{} : query.List;
}

}  // namespace Tavric
