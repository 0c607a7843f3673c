/*
 * Follows a list of ICS addresses and answers which calls their calendars hold. set() creates a
 * Subscription for each new address and read() loads it; the text, whether from a file, the cache
 * or the network, ends in take(), which parses it, records the error or calendar and tells the
 * owner. Web addresses are fetched again only when calls_between() finds them old enough, while
 * local files are read again when their monitor reports a change. Callbacks hold plain pointers to
 * a Subscription, so its destructor must cut them off.
 */
#include "calendar/linux/ics_subscriptions.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <glib.h>

#include "base/app_info.hpp"

namespace okaylight::calendar {

// One followed address and what was last read from it. The file monitor and running fetches refer
// to it by address, so it is neither copied nor moved; set() moves only the unique_ptr around it.
struct IcsSubscriptions::Subscription {
  Subscription(IcsSubscriptions* owner, std::string text, CalendarAddress address)
      : text(std::move(text)), address(std::move(address)), owner(owner) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  // The address as the user gave it: set() matches on it, and it is the calendar id in both
  // calendars() and calls_between().
  std::string text;
  CalendarAddress address;
  // Null until some text was parsed. It may be present together with an error, when a later read
  // failed.
  IcalPtr calendar;
  std::optional<std::string> error;
  // When the last fetch started (monotonic, ms); none before the first.
  std::optional<std::int64_t> fetched_at;
  IcsSubscriptions* owner = nullptr;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<GFileMonitor> monitor;

  // A cancelled fetch ends in on_fetched without calling `done`, whose lambda refers to this
  // subscription. The signal handler is removed by the same pointer read() connected it with.
  ~Subscription() {
    g_cancellable_cancel(cancellable.get());
    if (monitor) {
      g_signal_handlers_disconnect_by_data(monitor.get(), this);
      g_file_monitor_cancel(monitor.get());
    }
  }
};

namespace {

// Monotonic, so setting the computer's clock neither hastens nor delays a refetch.
std::int64_t monotonic_ms() { return g_get_monotonic_time() / 1000; }

// One https request on its way; owned by the main loop until it answers.
struct Fetch {
  GObjectPtr<SoupMessage> message;
  std::function<void(Result<std::string>)> done;
};

// Takes back the Fetch that load_address released, so it is freed on every path out of here.
void on_fetched(GObject* session, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(data));
  GError* raw = nullptr;
  GBytesPtr body(soup_session_send_and_read_finish(SOUP_SESSION(session), result, &raw));
  const GErrorPtr error(raw);
  // Cancelled means the subscription is being destroyed or is already gone: `done` must not run.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  const guint status = soup_message_get_status(fetch->message.get());
  // An error page has a body too, so the status must also be in the 2xx range: a 404 with HTML
  // counts as unreachable.
  if (!body || !SOUP_STATUS_IS_SUCCESSFUL(status)) {
    g_message("calendar address not reached: %s (HTTP %u)", error_message(error, "no answer"), status);
    return fetch->done(failure(kUnreachable));
  }
  gsize size = 0;
  // Empty bytes may come with a null pointer, which std::string must not be given.
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
  fetch->done(std::string(bytes ? bytes : "", size));
}

// The first non-empty X-WR-CALNAME, in any letter case. Empty when there is none; calendars() then
// names the calendar after its address.
std::string calendar_name(icalcomponent* calendar) {
  for (icalproperty* p = icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY); p;
       p = icalcomponent_get_next_property(calendar, ICAL_X_PROPERTY)) {
    const char* name = icalproperty_get_x_name(p);
    const char* value = icalproperty_get_x(p);
    if (name && value && *value && g_ascii_strcasecmp(name, "X-WR-CALNAME") == 0) return value;
  }
  return "";
}

// A URL can hold slashes and be longer than a file name may be; its SHA-256 gives 64 hex digits,
// the same in every run.
std::filesystem::path cache_file(const std::filesystem::path& folder, const std::string& url) {
  const GCharPtr digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, url.c_str(), -1));
  return folder / (std::string(digest.get()) + ".ics");
}

}  // namespace

// For a local file `done` runs before this returns; for a web address it runs later from the main
// loop, or not at all once cancelled. Only a URL that makes no message is reported at once.
void load_address(SoupSession* session, const CalendarAddress& address, GCancellable* cancellable,
                  std::function<void(Result<std::string>)> done) {
  if (const auto* file = std::get_if<LocalCalendarFile>(&address)) {
    gchar* text = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file->path.c_str(), &text, &size, nullptr)) return done(failure(kUnreachable));
    const GCharPtr owned(text);
    return done(std::string(owned.get(), size));
  }
  auto fetch = std::make_unique<Fetch>();
  fetch->message.reset(soup_message_new("GET", std::get<WebCalendar>(address).url.c_str()));
  if (!fetch->message) return done(failure(kBadAddress));
  fetch->done = std::move(done);
  // Taken out beforehand: the order in which arguments are evaluated is unspecified, so
  // fetch.release() could come before a fetch->message in the same call.
  SoupMessage* message = fetch->message.get();
  soup_session_send_and_read_async(session, message, G_PRIORITY_DEFAULT, cancellable, on_fetched,
                                   fetch.release());
}

IcsSubscriptions::IcsSubscriptions(std::filesystem::path cache_folder, std::function<void()> changed)
    : cache_folder_(std::move(cache_folder)),
      changed_(std::move(changed)),
      session_(soup_session_new_with_options("timeout", 30u, "user-agent", kProductName, nullptr)) {}

// Defined here because the header only declares Subscription. subscriptions_ is the last member
// and is destroyed first, while the session still exists.
IcsSubscriptions::~IcsSubscriptions() = default;

// Builds the new list in the order of `addresses`. Entries already followed are moved over with
// their calendar, and those left behind are destroyed by the final assignment.
void IcsSubscriptions::set(const std::vector<std::string>& addresses) {
  std::vector<std::unique_ptr<Subscription>> kept;
  for (const std::string& text : addresses) {
    auto same = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                             [&text](const auto& s) { return s && s->text == text; });
    // A moved entry leaves a null behind, hence the test for `s` above. If an address is listed
    // twice, the second one finds only that null and is skipped by the check of `kept` below.
    if (same != subscriptions_.end()) {
      kept.push_back(std::move(*same));
      continue;
    }
    if (std::any_of(kept.begin(), kept.end(), [&text](const auto& s) { return s->text == text; })) continue;
    auto address = parse_calendar_address(text);
    auto subscription = std::make_unique<Subscription>(
        this, text, address ? address.value() : CalendarAddress{WebCalendar{text}});
    // An address that cannot be parsed stays listed with its error. It is never read, so
    // fetched_at stays empty and calls_between() does not fetch it either.
    if (!address) {
      subscription->error = address.error();
    } else {
      // May call changed_ before returning, while subscriptions_ still holds nulls: the handler
      // must not ask this object anything from inside that call.
      read(*subscription);
    }
    kept.push_back(std::move(subscription));
  }
  subscriptions_ = std::move(kept);
}

void IcsSubscriptions::read(Subscription& subscription) {
  // Set at the start rather than on the answer, so a slow or failing address is not asked again on
  // each question.
  subscription.fetched_at = monotonic_ms();
  if (const auto* file = std::get_if<LocalCalendarFile>(&subscription.address)) {
    // Made once, as the monitor's own handler comes back here. It is set up before the file is
    // loaded, so a change in between is still reported.
    if (!subscription.monitor) {
      // Editors replace the file: the monitor follows the name, not the inode.
      GObjectPtr<GFile> watched(g_file_new_for_path(file->path.c_str()));
      subscription.monitor.reset(g_file_monitor_file(watched.get(), G_FILE_MONITOR_WATCH_MOVES,
                                                     subscription.cancellable.get(), nullptr));
      if (subscription.monitor) {
        g_signal_connect(
            subscription.monitor.get(), "changed",
            G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
              // Plain change events are left out, since a file being written sends many; the done
              // hint follows them. After a deletion the read fails, which records the error but
              // keeps the calendar.
              if (event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT || event == G_FILE_MONITOR_EVENT_CREATED ||
                  event == G_FILE_MONITOR_EVENT_DELETED || event == G_FILE_MONITOR_EVENT_RENAMED ||
                  event == G_FILE_MONITOR_EVENT_MOVED_IN) {
                auto* changed = static_cast<Subscription*>(data);
                changed->owner->read(*changed);
              }
            }),
            &subscription);
      }
    }
  } else if (!subscription.calendar && !subscription.error) {
    // What the last run fetched stands in until the network answers.
    gchar* cached = nullptr;
    gsize size = 0;
    const auto file = cache_file(cache_folder_, std::get<WebCalendar>(subscription.address).url);
    if (g_file_get_contents(file.c_str(), &cached, &size, nullptr)) {
      const GCharPtr owned(cached);
      // False keeps the text from being written back to the file it just came from.
      take(subscription, std::string(owned.get(), size), false);
    }
  }
  load_address(session_.get(), subscription.address, subscription.cancellable.get(),
               [this, &subscription](const Result<std::string>& text) { take(subscription, text, true); });
}

// Unreachable keeps the old calendar, unparsable text drops it, and a good text replaces it and
// clears the error.
void IcsSubscriptions::take(Subscription& subscription, const Result<std::string>& text, bool from_network) {
  if (!text) {
    // Calls already read stay known: an address that does not answer for a
    // while keeps its calendar.
    subscription.error = text.error();
  } else if (auto parsed = parse_calendar(text.value()); !parsed) {
    subscription.error = parsed.error();
    subscription.calendar.reset();
  } else {
    subscription.error.reset();
    subscription.calendar = std::move(parsed).value();
    if (from_network && std::holds_alternative<WebCalendar>(subscription.address)) {
      std::error_code ignored;
      std::filesystem::create_directories(cache_folder_, ignored);
      const auto file = cache_file(cache_folder_, std::get<WebCalendar>(subscription.address).url);
      // The folder's error was ignored because a missing folder makes this write fail as well,
      // which is logged. The calendar in memory is not affected.
      if (!g_file_set_contents(file.c_str(), text.value().data(), static_cast<gssize>(text.value().size()),
                               nullptr))
        g_message("calendar not cached in %s", file.c_str());
    }
  }
  // Told after failures too, as the error is part of what calendars() returns.
  if (changed_) changed_();
}

std::vector<CalendarInfo> IcsSubscriptions::calendars() const {
  std::vector<CalendarInfo> found;
  for (const auto& s : subscriptions_) {
    std::string name = s->calendar ? calendar_name(s->calendar.get()) : "";
    if (name.empty()) name = address_name(s->address);
    found.push_back({s->text, std::move(name), Origin::Subscription, true, s->error});
  }
  return found;
}

std::vector<Call> IcsSubscriptions::calls_between(std::int64_t from_ms, std::int64_t to_ms,
                                                  const SelfAddresses& self) {
  std::vector<Call> calls;
  const std::int64_t now = monotonic_ms();
  for (const auto& s : subscriptions_) {
    const bool web = std::holds_alternative<WebCalendar>(s->address);
    // With kRefetchMs at 900000, a fetch 899999 ms old is left alone and one 900000 ms old is
    // repeated. The answer below still uses the calendar at hand; the new one is announced through
    // changed_.
    if (web && s->fetched_at && now - *s->fetched_at >= kRefetchMs) read(*s);
    if (!s->calendar) continue;
    // The member of the same name hides the free function, hence the qualification. Times go in as
    // whole seconds: 1500 ms becomes 1.
    auto found = calendar::calls_between(s->calendar.get(), s->text, self, from_ms / 1000, to_ms / 1000);
    calls.insert(calls.end(), found.begin(), found.end());
  }
  return calls;
}

// Loads and parses the address once and keeps nothing: no subscription, no cache file. The
// callback holds only `done`, no member of this object.
void IcsSubscriptions::check(const std::string& address, std::function<void(Status)> done) {
  auto parsed = parse_calendar_address(address);
  if (!parsed) return done(failure(parsed.error()));
  load_address(session_.get(), parsed.value(), nullptr,
               [done = std::move(done)](const Result<std::string>& text) {
                 if (!text) return done(failure(text.error()));
                 auto calendar = parse_calendar(text.value());
                 done(calendar ? success() : Status(failure(calendar.error())));
               });
}

}  // namespace okaylight::calendar
