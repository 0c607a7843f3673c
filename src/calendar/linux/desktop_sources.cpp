/*
 * Joins the desktop service's calendars and the ICS subscriptions behind one CalendarSources.
 * Questions go to both halves and the answers are merged; changes from either half pass through a
 * single idle source on the main loop before the owner's handler runs. Disabled settings stop both
 * halves. The probe at the end works apart from this: it builds its own DesktopCalendars and turns
 * the main loop itself to report what the service holds.
 */
#include <algorithm>
#include <filesystem>
#include <utility>

#include <glib.h>

#include "base/app_info.hpp"
#include "base/glib_ptr.hpp"
#include "base/main_thread.hpp"
#include "calendar/calendar.hpp"
#include "calendar/linux/desktop_calendars.hpp"
#include "calendar/linux/ics_subscriptions.hpp"

namespace okaylight::calendar {

namespace {

// The desktop's calendars and the subscriptions as one source. A change is
// told once, from the main loop: a view reports its events in bursts, and
// a local file read while the subscriptions are set must not call back
// into them.
class DesktopSources final : public CalendarSources {
 public:
  DesktopSources()
      : desktop_([this] { changed_soon(); }),
        subscriptions_(std::filesystem::path(g_get_user_cache_dir()) / kAppId / "calendars",
                       [this] { changed_soon(); }) {}

  void watch(const WatchSettings& settings) override {
    if (settings.enabled) {
      desktop_.start();
      subscriptions_.set(settings.subscriptions);
    } else {
      desktop_.stop();
      // An empty list drops the subscriptions held so far, and with them their running fetches and
      // file monitors.
      subscriptions_.set({});
    }
  }

  std::vector<CalendarInfo> calendars() const override {
    auto found = desktop_.calendars();
    auto subscribed = subscriptions_.calendars();
    found.insert(found.end(), subscribed.begin(), subscribed.end());
    return found;
  }

  std::vector<Call> calls_between(std::int64_t from_ms, std::int64_t to_ms) override {
    auto calls = desktop_.calls_between(from_ms, to_ms);
    // The user's mail identities come from the desktop half, but tell which attendee is the user
    // in subscribed calendars too.
    auto subscribed = subscriptions_.calls_between(from_ms, to_ms, desktop_.self());
    calls.insert(calls.end(), subscribed.begin(), subscribed.end());
    // Equal starts are ordered by id, so the result does not depend on which half answered first:
    // ids b and a, both starting at 1000, come out as a, b.
    std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) {
      return std::pair(a.start_ms, a.id) < std::pair(b.start_ms, b.id);
    });
    return calls;
  }

  void on_changed(std::function<void()> changed) override { changed_ = std::move(changed); }

  void check_address(const std::string& address, std::function<void(Status)> done) override {
    subscriptions_.check(address, std::move(done));
  }

 private:
  void changed_soon() {
    // The source already waiting covers this change too: ten changes before it runs make one call.
    if (pending_) return;
    pending_ = attach_source(
        g_idle_source_new(),
        +[](gpointer self) -> gboolean {
          auto& sources = *static_cast<DesktopSources*>(self);
          assert_main_thread("a calendar change");
          // Released first: the handler may change the sources again.
          GSourcePtr done = std::move(sources.pending_);
          if (sources.changed_) sources.changed_();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // Declared before both halves and so destroyed after them: a change reported during their
  // destruction still finds these two members alive.
  std::function<void()> changed_;
  GSourcePtr pending_;
  DesktopCalendars desktop_;
  IcsSubscriptions subscriptions_;
};

}  // namespace

std::unique_ptr<CalendarSources> make_desktop_sources() { return std::make_unique<DesktopSources>(); }

}  // namespace okaylight::calendar

namespace okaylight::calendar {

Json probe_desktop_calendars() {
  constexpr gint64 kProbeWaitUs = gint64{5} * G_USEC_PER_SEC;
  DesktopCalendars desktop(nullptr);
  desktop.start();
  const gint64 deadline = g_get_monotonic_time() + kProbeWaitUs;
  // The service answers through the main context, so the probe turns it here, sleeping 10 ms
  // whenever nothing was ready. After 5 seconds it reports what has arrived.
  while (!desktop.settled() && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10000);
  }
  const std::int64_t now = g_get_real_time() / 1000;
  const auto calls = desktop.calls_between(now, now + 24LL * 60 * 60 * 1000);
  Json listed = Json::array();
  for (const CalendarInfo& info : desktop.calendars()) {
    const auto count =
        std::count_if(calls.begin(), calls.end(), [&info](const Call& c) { return c.calendar == info.id; });
    listed.push_back(
        {{"name", info.name}, {"calls", count}, {"error", info.error ? Json(*info.error) : Json(nullptr)}});
  }
  return {{"service", desktop.reached()}, {"calendars", std::move(listed)}};
}

}  // namespace okaylight::calendar
