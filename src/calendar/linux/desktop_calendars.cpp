/*
 * Follows the calendars of the desktop's Evolution Data Server and reads calls from them on
 * request. A watch on the service's bus name drives connect and disconnect; connect opens the
 * source registry, follow_sources matches the held calendars to the enabled sources, and each new
 * one gets a client, then a view, before calls_between reads it. These steps are asynchronous and
 * their callbacks hold raw pointers, so the pending request is cancelled before its object goes,
 * and the callback checks for that before it uses the pointer.
 */
#include "calendar/linux/desktop_calendars.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace okaylight::calendar {

// One calendar on its way to being read: first neither client nor view, then the client, then the
// view, or an error that ends the attempt. Pending callbacks and signal handlers hold its address,
// so it is kept behind a unique_ptr and must not be moved.
struct DesktopCalendars::Calendar {
  DesktopCalendars* owner = nullptr;
  GObjectPtr<ESource> source;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<ECalClient> client;
  GObjectPtr<ECalClientView> view;
  std::optional<std::string> error;

  ~Calendar() {
    // A request still under way then finishes as cancelled, and its callback returns without
    // touching this object.
    g_cancellable_cancel(cancellable.get());
    if (view) {
      // The view may live on through another reference, so the handlers that carry this pointer
      // are removed first.
      g_signal_handlers_disconnect_by_data(view.get(), this);
      e_cal_client_view_stop(view.get(), nullptr);
    }
  }
};

namespace {

constexpr guint32 kConnectWaitSeconds = 30;

// Callbacks ask this before they read their data pointer, because after a cancellation the object
// behind it may already be destroyed.
bool cancelled(const GErrorPtr& error) {
  return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// A time without a zone goes through GLib's local time: 10:00 for a user two hours ahead of UTC
// gives 08:00 UTC. If GLib refuses the date, the fields are converted without any zone.
std::time_t seconds_of(ICalTime* time) {
  ICalTimezone* zone = i_cal_time_get_timezone(time);
  if (zone) return i_cal_time_as_timet_with_zone(time, zone);
  // A floating time is the user's local time.
  std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> local(
      g_date_time_new_local(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time),
                            i_cal_time_get_hour(time), i_cal_time_get_minute(time),
                            i_cal_time_get_second(time)),
      &g_date_time_unref);
  return local ? g_date_time_to_unix(local.get()) : i_cal_time_as_timet(time);
}

struct Instances {
  const std::string* calendar_id;
  const SelfAddresses* self;
  std::vector<Call>* calls;
};

// Called once for each generated instance. It returns TRUE for an event that is not a call as
// well, since FALSE would stop the generation and lose the instances after it.
gboolean add_instance(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*,
                      GError**) {
  auto& instances = *static_cast<Instances*>(data);
  // The libical component is borrowed from the wrapper and must not be freed here.
  auto* native = static_cast<icalcomponent*>(i_cal_object_get_native(I_CAL_OBJECT(component)));
  const auto event = call_event(native, *instances.self);
  if (!event) return TRUE;
  const std::time_t begins = seconds_of(start);
  const std::time_t ends = seconds_of(end);
  instances.calls->push_back(Call{
      .id = occurrence_id(*instances.calendar_id, event->uid, begins),
      .title = event->title,
      .start_ms = static_cast<std::int64_t>(begins) * 1000,
      .end_ms = static_cast<std::int64_t>(std::max(ends, begins)) * 1000,
      .link = event->link,
      .calendar = *instances.calendar_id,
  });
  return TRUE;
}

// Shared by the three view signals. What was added, modified or removed is not looked at: the
// owner is told only that something changed and reads the calls again.
void on_view_changed(ECalClientView*, gpointer, gpointer data) {
  auto* calendar = static_cast<DesktopCalendars::Calendar*>(data);
  calendar->owner->notify_changed();
}

}  // namespace

DesktopCalendars::DesktopCalendars(std::function<void()> changed) : changed_(std::move(changed)) {}

DesktopCalendars::~DesktopCalendars() {
  // stop() ends in disconnect, which notifies if calendars were held, so the callback has to be
  // dropped before it.
  changed_ = nullptr;  // the owner is going too
  stop();
}

void DesktopCalendars::start() {
  // A second start while the name is watched does nothing. GLib calls one of the two handlers soon
  // after the watch begins, so an absent service is reported as well.
  if (name_watch_) return;
  name_watch_ = g_bus_watch_name(
      G_BUS_TYPE_SESSION, kSourceRegistryName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<DesktopCalendars*>(self)->connect();
      },
      +[](GDBusConnection*, const gchar*, gpointer self) {
        // cancellable_ is set from connect to disconnect. Without one no connection was begun, so
        // the missing service is itself the answer and settled() has nothing to wait for.
        auto& calendars = *static_cast<DesktopCalendars*>(self);
        // Gone, or never there: nothing to read until it runs again.
        if (!calendars.cancellable_) calendars.answered_ = true;
        calendars.disconnect();
      },
      this, nullptr);
}

void DesktopCalendars::stop() {
  if (name_watch_) g_bus_unwatch_name(name_watch_);
  name_watch_ = 0;
  disconnect();
}

void DesktopCalendars::connect() {
  // The cancellable doubles as the mark of a connection begun or standing, so no second registry
  // request is started beside it.
  if (cancellable_) return;
  cancellable_.reset(g_cancellable_new());
  answered_ = false;
  e_source_registry_new(cancellable_.get(), &DesktopCalendars::on_registry, this);
}

void DesktopCalendars::disconnect() {
  // Stops a registry request still under way, so on_registry returns before it uses this object.
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  cancellable_.reset();
  // Noted before the map is cleared: the owner hears of the disconnect only if there were
  // calendars to lose.
  const bool had_calendars = !calendars_.empty();
  // Destroying the entries also cancels their requests and stops their views.
  calendars_.clear();
  if (registry_) g_signal_handlers_disconnect_by_data(registry_.get(), this);
  registry_.reset();
  self_.clear();
  if (had_calendars) notify_changed();
}

// True once the registry question is answered and each calendar has either its view or its error.
// An answer with no calendars is settled at once, as all_of holds for an empty range.
bool DesktopCalendars::settled() const {
  return answered_ && std::all_of(calendars_.begin(), calendars_.end(), [](const auto& entry) {
           return entry.second->view || entry.second->error;
         });
}

void DesktopCalendars::on_registry(GObject*, GAsyncResult* result, gpointer data) {
  GError* raw = nullptr;
  GObjectPtr<ESourceRegistry> registry(e_source_registry_new_finish(result, &raw));
  const GErrorPtr error(raw);
  if (cancelled(error)) return;
  auto& self = *static_cast<DesktopCalendars*>(data);
  // A failure is an answer too; settled() would otherwise stay false.
  self.answered_ = true;
  if (!registry) {
    g_message("no desktop calendars: %s", error_message(error));
    return;
  }
  self.registry_ = std::move(registry);
  // "source-changed" too: a calendar renamed shows its new name.
  for (const char* signal :
       {"source-added", "source-removed", "source-enabled", "source-disabled", "source-changed"}) {
    // The swapped connect passes the owner as the first argument, so the handler can ignore the
    // source each signal carries.
    g_signal_connect_swapped(self.registry_.get(), signal,
                             G_CALLBACK(+[](DesktopCalendars* owner) { owner->follow_sources(); }), &self);
  }
  // The signals report only later changes, so the sources already there are read once here.
  self.follow_sources();
}

void DesktopCalendars::notify_changed() {
  if (changed_) changed_();
}

// Brings calendars_ in line with the registry: rebuilds the user's addresses, opens calendars
// newly enabled and drops those no longer enabled. It runs again on each registry signal, so it
// must leave calendars already held as they are.
void DesktopCalendars::follow_sources() {
  self_.clear();
  GList* identities = e_source_registry_list_enabled(registry_.get(), E_SOURCE_EXTENSION_MAIL_IDENTITY);
  for (GList* l = identities; l; l = l->next) {
    auto* identity = static_cast<ESourceMailIdentity*>(
        e_source_get_extension(E_SOURCE(l->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
    if (const char* address = e_source_mail_identity_get_address(identity); address && *address)
      self_.push_back(address);
  }
  // The registry returns a new list holding a reference to each source, so the list and its
  // references are released together.
  g_list_free_full(identities, g_object_unref);

  std::set<std::string> enabled;
  GList* sources = e_source_registry_list_enabled(registry_.get(), E_SOURCE_EXTENSION_CALENDAR);
  for (GList* l = sources; l; l = l->next) {
    ESource* source = E_SOURCE(l->data);
    const std::string uid = e_source_get_uid(source);
    enabled.insert(uid);
    // A held calendar keeps its client and view. One that failed keeps its error and is tried
    // again only after its entry has been dropped, by disabling the source or by a disconnect.
    if (calendars_.contains(uid)) continue;
    auto calendar = std::make_unique<Calendar>();
    calendar->owner = this;
    calendar->source = ref_object(source);
    // The pointer stays valid after the move into the map, since only the ownership changes hands,
    // not the object.
    Calendar* opening = calendar.get();
    calendars_[uid] = std::move(calendar);
    e_cal_client_connect(
        source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kConnectWaitSeconds, opening->cancellable.get(),
        +[](GObject*, GAsyncResult* result, gpointer data) {
          GError* raw = nullptr;
          GObjectPtr<EClient> client(e_cal_client_connect_finish(result, &raw));
          const GErrorPtr error(raw);
          if (cancelled(error)) return;
          auto& calendar = *static_cast<Calendar*>(data);
          if (!client) {
            calendar.error = "Couldn't open this calendar.";
            g_message("desktop calendar not opened: %s", error_message(error));
            return calendar.owner->notify_changed();
          }
          // The same reference passes from the EClient pointer to the ECalClient one; no new
          // reference is taken.
          calendar.client.reset(E_CAL_CLIENT(client.release()));
          calendar.owner->opened(calendar);
        },
        opening);
  }
  g_list_free_full(sources, g_object_unref);
  // Erasing an entry runs its destructor, which cancels a request still under way.
  std::erase_if(calendars_, [&enabled](const auto& entry) { return !enabled.contains(entry.first); });
  notify_changed();
}

void DesktopCalendars::opened(Calendar& calendar) {
  if (ICalTimezone* local = e_cal_util_get_system_timezone())
    e_cal_client_set_default_timezone(calendar.client.get(), local);
  // The query "#t" matches every object. The view's contents are not used: it supplies the change
  // signals and marks the calendar as ready to read.
  e_cal_client_get_view(
      calendar.client.get(), "#t", calendar.cancellable.get(),
      +[](GObject* client, GAsyncResult* result, gpointer data) {
        ECalClientView* view = nullptr;
        GError* raw = nullptr;
        const gboolean ok = e_cal_client_get_view_finish(E_CAL_CLIENT(client), result, &view, &raw);
        const GErrorPtr error(raw);
        if (cancelled(error)) return;
        auto& calendar = *static_cast<Calendar*>(data);
        if (!ok || !view) {
          calendar.error = "Couldn't open this calendar.";
          g_message("desktop calendar not followed: %s", error_message(error));
          return calendar.owner->notify_changed();
        }
        calendar.view.reset(view);
        for (const char* signal : {"objects-added", "objects-modified", "objects-removed"}) {
          g_signal_connect(view, signal, G_CALLBACK(on_view_changed), &calendar);
        }
        GError* start_raw = nullptr;
        e_cal_client_view_start(view, &start_raw);
        const GErrorPtr start_error(start_raw);
        // A failed start is only logged. The view stays set, so calls_between still reads this
        // calendar.
        if (start_error) g_message("desktop calendar view not started: %s", start_error->message);
        // The calendar is readable from here on, so the owner is told without waiting for a first
        // signal from the view.
        calendar.owner->notify_changed();
      },
      &calendar);
}

std::vector<CalendarInfo> DesktopCalendars::calendars() const {
  std::vector<CalendarInfo> found;
  for (const auto& [uid, calendar] : calendars_) {
    // Each entry says enabled, because the user's own choice of calendars is not known here.
    found.push_back(
        {uid, e_source_get_display_name(calendar->source.get()), Origin::Desktop, true, calendar->error});
  }
  return found;
}

std::vector<Call> DesktopCalendars::calls_between(std::int64_t from_ms, std::int64_t to_ms) const {
  std::vector<Call> calls;
  for (const auto& [uid, calendar] : calendars_) {
    // Calendars still opening, or that failed to open, add no calls.
    if (!calendar->view) continue;
    Instances instances{&uid, &self_, &calls};
    // This call blocks until the instances are generated. The bounds lose their milliseconds:
    // 1,999 ms becomes second 1.
    e_cal_client_generate_instances_sync(calendar->client.get(), static_cast<time_t>(from_ms / 1000),
                                         static_cast<time_t>(to_ms / 1000), nullptr, add_instance,
                                         &instances);
  }
  // Calls come out one calendar after another, not sorted by start across them, while due_call and
  // next_call rely on a sorted list.
  return calls;
}

}  // namespace okaylight::calendar
