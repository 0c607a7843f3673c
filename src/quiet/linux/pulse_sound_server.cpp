/*
 * Lists, watches and mutes the streams that apps play on the sound server, over one libpulse
 * connection driven by the default GLib main context and without blocking. A public call goes
 * through when_ready, which runs it at once on a ready connection or queues it while one is
 * opened. A listing or a muting is a Request in requests_ whose address libpulse carries to the
 * callback, and finish erases it and hands over the answer. When the connection fails, connected
 * answers what is queued and owed with failure, and a later call opens a new one.
 */
#include <unistd.h>

#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <pulse/context.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include "base/app_info.hpp"
#include "base/linux_files.hpp"
#include "base/process_tree.hpp"
#include "quiet/app_streams.hpp"

namespace okaylight::quiet {

namespace {

struct MainloopFree {
  void operator()(pa_glib_mainloop* loop) const { pa_glib_mainloop_free(loop); }
};
struct ContextEnd {
  void operator()(pa_context* context) const {
    // Disconnecting changes the context's state, so with the callback still set on_state would
    // call connected(false) in the middle of the teardown.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};

// Runs a callback of ours from libpulse's C callbacks: nothing thrown
// crosses back into the library.
template <class F>
void guarded(F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    g_warning("sound server: %s", e.what());
  }
}

std::string property(const pa_proplist* list, const char* key) {
  const char* value = pa_proplist_gets(list, key);
  // libpulse answers null for a key the stream does not carry, and a std::string cannot be built
  // from null.
  return value ? value : "";
}

AppStream stream_of(const pa_sink_input_info& info) {
  AppStream stream;
  stream.index = info.index;
  stream.pid = property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
  stream.app = property(info.proplist, PA_PROP_APPLICATION_NAME);
  stream.muted = info.mute != 0;
  const auto pid = linux_files::parse_decimal(stream.pid);
  // Without a process id that parses, the stream counts as not ours.
  stream.ours = pid && in_process_tree("/proc", static_cast<long>(*pid), getpid());
  return stream;
}

class PulseSoundServer final : public SoundServer {
 public:
  PulseSoundServer() : loop_(pa_glib_mainloop_new(nullptr)) {}
  ~PulseSoundServer() override {
    // The context goes first, and its answers still owed are dropped unheard.
    context_.reset();
    requests_.clear();
  }
  PulseSoundServer(const PulseSoundServer&) = delete;
  PulseSoundServer& operator=(const PulseSoundServer&) = delete;

  void reachable(std::function<void(bool)> done) override { when_ready(std::move(done)); }

  void streams(std::function<void(std::optional<std::vector<AppStream>>)> done) override {
    when_ready([this, done = std::move(done)](bool ready) {
      if (!ready) return done(std::nullopt);
      Request& request = add(done, {});
      pa_operation* op = pa_context_get_sink_input_info_list(context_.get(), on_stream, &request);
      started(op, request);
    });
  }

  void set_muted(std::uint32_t index, bool muted, std::function<void(bool)> done) override {
    when_ready([this, index, muted, done = std::move(done)](bool ready) {
      if (!ready) return done(false);
      Request& request = add({}, done);
      started(pa_context_set_sink_input_mute(context_.get(), index, muted ? 1 : 0, on_success, &request),
              request);
    });
  }

  void watch_new_streams(std::function<void(const AppStream&)> appeared) override {
    // A null callback stops the reports while the subscription stays, since on_event checks
    // appeared_ first.
    appeared_ = std::move(appeared);
    // Subscribed once the connection is up (see connected).
    if (appeared_ && !subscribed_)
      when_ready([this](bool ready) {
        // connected subscribes before it runs the waiters, so this one may find the work done; the
        // second check keeps it from subscribing twice.
        if (ready && !subscribed_) subscribe();
      });
  }

 private:
  // One answer owed by the server: a listing of streams or a yes/no.
  struct Request {
    // At most one of `listed` and `answered` is set, and finish calls the one that is.
    std::function<void(std::optional<std::vector<AppStream>>)> listed;
    std::function<void(bool)> answered;
    std::vector<AppStream> collected;
    PulseSoundServer* server = nullptr;
  };

  Request& add(std::function<void(std::optional<std::vector<AppStream>>)> listed,
               std::function<void(bool)> answered) {
    // A std::list keeps its elements in place as others come and go, so the address given to
    // libpulse holds until finish erases the request.
    requests_.push_back(Request{std::move(listed), std::move(answered), {}, this});
    return requests_.back();
  }

  // An operation libpulse did not start is answered as failed at once.
  void started(pa_operation* op, Request& request) {
    if (op) {
      // Giving up our reference does not cancel the operation; its callback still comes.
      pa_operation_unref(op);
      return;
    }
    // The request is gone after this, so a caller must not touch it once started has returned.
    finish(request, false);
  }

  // Answers `request` and forgets it.
  void finish(Request& request, bool ok) {
    // The callbacks are moved out and the request erased before they run, as they may ask for
    // something new and so change requests_. A failed listing gives nullopt, not the streams
    // collected so far.
    auto listed = std::move(request.listed);
    auto answered = std::move(request.answered);
    auto collected = std::move(request.collected);
    requests_.remove_if([&request](const Request& r) { return &r == &request; });
    guarded([&] {
      if (listed) listed(ok ? std::optional(std::move(collected)) : std::nullopt);
      if (answered) answered(ok);
    });
  }

  void when_ready(std::function<void(bool)> then) {
    if (context_ && pa_context_get_state(context_.get()) == PA_CONTEXT_READY) return then(true);
    // Queued before the attempt, so that the failures below, which call connected(false) at once,
    // reach this caller too.
    waiting_.push_back(std::move(then));
    if (context_) return;  // connecting
    if (!loop_) return connected(false);
    context_.reset(pa_context_new(pa_glib_mainloop_get_api(loop_.get()), kProductName));
    if (!context_) return connected(false);
    pa_context_set_state_callback(context_.get(), on_state, this);
    // Never starts a server of its own: one that is not running is not there.
    if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) connected(false);
  }

  // The connection is up, or failed or ended: every waiter hears it; on a
  // failure every answer still owed is given as failed (libpulse drops them).
  void connected(bool ready) {
    if (!ready) {
      context_.reset();
      subscribed_ = false;
      std::list<Request> owed;
      // finish erases from requests_, so each owed request returns there just before its turn;
      // splicing moves the list node itself, so its address stays the same. Taking them all out
      // first limits the loop to those owed at the failure.
      owed.splice(owed.end(), requests_);
      while (!owed.empty()) {
        requests_.splice(requests_.end(), owed, owed.begin());
        finish(requests_.back(), false);
      }
    } else if (appeared_ && !subscribed_) {
      subscribe();  // again after a reconnection
    }
    // Taken out first, since a waiter may call when_ready again and add to waiting_ while the loop
    // runs. Each is guarded by itself, so one that throws does not keep the rest from hearing.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& then : waiting) guarded([&] { then(ready); });
  }

  void subscribe() {
    subscribed_ = true;
    pa_context_set_subscribe_callback(context_.get(), on_event, this);
    if (pa_operation* op =
            pa_context_subscribe(context_.get(), PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
      pa_operation_unref(op);
  }

  static void on_state(pa_context* context, void* self) {
    auto* server = static_cast<PulseSoundServer*>(self);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY: server->connected(true); break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED: server->connected(false); break;
      // Still on the way to a connection: the waiters stay queued.
      default: break;
    }
  }

  static void on_stream(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
    auto& request = *static_cast<Request*>(data);
    // libpulse calls this once per stream with eol 0, then a last time with eol above zero at the
    // end of the list or below zero on an error. Three streams make four calls, and the fourth
    // finishes the request, which must not be touched afterwards.
    if (eol != 0) return request.server->finish(request, eol > 0);
    if (info) guarded([&] { request.collected.push_back(stream_of(*info)); });
  }

  static void on_success(pa_context*, int success, void* data) {
    auto& request = *static_cast<Request*>(data);
    request.server->finish(request, success != 0);
  }

  static void on_event(pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
    auto* server = static_cast<PulseSoundServer*>(self);
    // One value carries both the kind of object and what happened to it: a changed sink input is
    // 0x12, whose facility 0x02 matches but whose type 0x10 is not NEW (0x00).
    const bool new_stream =
        (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT &&
        (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW;
    if (!new_stream || !server->appeared_) return;
    guarded([&] {
      // The event brings only the index, so the stream's details are asked for. A stream that has
      // ended by then comes back as a failed listing and is not reported.
      Request& request = server->add(
          [server](std::optional<std::vector<AppStream>> found) {
            if (!found || !server->appeared_) return;
            for (const AppStream& stream : *found) server->appeared_(stream);
          },
          {});
      server->started(pa_context_get_sink_input_info(server->context_.get(), index, on_stream, &request),
                      request);
    });
  }

  // Declared before context_, which runs on it and must be gone when the loop is freed.
  std::unique_ptr<pa_glib_mainloop, MainloopFree> loop_;
  std::unique_ptr<pa_context, ContextEnd> context_;
  std::list<Request> requests_;
  std::vector<std::function<void(bool)>> waiting_;
  std::function<void(const AppStream&)> appeared_;
  bool subscribed_ = false;
};

}  // namespace

std::unique_ptr<SoundServer> make_pulse_sound_server() { return std::make_unique<PulseSoundServer>(); }

}  // namespace okaylight::quiet
