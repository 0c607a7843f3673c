#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "base/glib_ptr.hpp"
#include "base/result.hpp"
#include "calendar/calendar_address.hpp"
#include "calendar/calls.hpp"
#include "calendar/ical_events.hpp"

namespace okaylight::calendar {

// How often an https subscription is fetched again, at most.
inline constexpr std::int64_t kRefetchMs = 15LL * 60 * 1000;

// Reads an ICS address: a local file at once, an https address on the main
// loop. `done` gets the text, or kUnreachable.
void load_address(SoupSession* session, const CalendarAddress& address, GCancellable* cancellable,
                  std::function<void(Result<std::string>)> done);

// The ICS subscriptions the user added: local files followed as they change,
// https addresses fetched at most every kRefetchMs and kept in the cache
// folder, so that a start without the network still knows the calls.
class IcsSubscriptions {
 public:
  IcsSubscriptions(std::filesystem::path cache_folder, std::function<void()> changed);
  ~IcsSubscriptions();
  IcsSubscriptions(const IcsSubscriptions&) = delete;
  IcsSubscriptions& operator=(const IcsSubscriptions&) = delete;

  // Follows these addresses from now on; one already followed keeps what it read.
  void set(const std::vector<std::string>& addresses);
  std::vector<CalendarInfo> calendars() const;
  // Also fetches again the https subscriptions last fetched kRefetchMs ago.
  std::vector<Call> calls_between(std::int64_t from_ms, std::int64_t to_ms, const SelfAddresses& self);
  void check(const std::string& address, std::function<void(Status)> done);

  struct Subscription;

 private:
  void read(Subscription& subscription);
  void take(Subscription& subscription, const Result<std::string>& text, bool from_network);

  std::filesystem::path cache_folder_;
  std::function<void()> changed_;
  GObjectPtr<SoupSession> session_;
  std::vector<std::unique_ptr<Subscription>> subscriptions_;
};

}  // namespace okaylight::calendar
