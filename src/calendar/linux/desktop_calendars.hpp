#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libecal/libecal.h>

#include "base/glib_ptr.hpp"
#include "calendar/calls.hpp"
#include "calendar/ical_events.hpp"

namespace okaylight::calendar {

// The calendars of the desktop's calendar service (Evolution Data Server:
// GNOME's, Evolution's and the online accounts' calendars): every enabled
// calendar of its registry, each followed through a view of its events.
// Where the service does not run there are none.
// The registry's name on the session bus.
inline constexpr const char* kSourceRegistryName = "org.gnome.evolution.dataserver.Sources5";

class DesktopCalendars {
 public:
  explicit DesktopCalendars(std::function<void()> changed);
  ~DesktopCalendars();
  DesktopCalendars(const DesktopCalendars&) = delete;
  DesktopCalendars& operator=(const DesktopCalendars&) = delete;

  // Follows the service: connects whenever its registry runs (never
  // starting it: a desktop that does not run it has no calendars in it),
  // or lets it go.
  void start();
  void stop();
  // Whether the service answered.
  bool reached() const { return registry_ != nullptr; }
  // The service answered or failed, and every calendar opened or failed.
  bool settled() const;
  std::vector<CalendarInfo> calendars() const;
  std::vector<Call> calls_between(std::int64_t from_ms, std::int64_t to_ms) const;
  // The addresses of the user's mail identities: the attendee that is the user.
  const SelfAddresses& self() const { return self_; }
  // Tells the owner that calendars or events changed.
  void notify_changed();

  struct Calendar;

 private:
  static void on_registry(GObject*, GAsyncResult* result, gpointer self);
  void connect();
  void disconnect();
  void follow_sources();
  void opened(Calendar& calendar);

  std::function<void()> changed_;
  guint name_watch_ = 0;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<ESourceRegistry> registry_;
  std::map<std::string, std::unique_ptr<Calendar>> calendars_;
  SelfAddresses self_;
  bool answered_ = false;
};

}  // namespace okaylight::calendar
