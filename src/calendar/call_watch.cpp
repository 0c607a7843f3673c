#include "calendar/call_watch.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/main_thread.hpp"
#include "calendar/call_schedule.hpp"

namespace okaylight::calendar {

CallWatch::CallWatch(std::unique_ptr<CalendarSources> sources, std::unique_ptr<ScreenLock> lock,
                     SurfacedCalls surfaced, WatchLinks links)
    : sources_(std::move(sources)),
      lock_(std::move(lock)),
      surfaced_(std::move(surfaced)),
      links_(std::move(links)) {
  sources_->on_changed([this] { refresh(); });
  lock_->on_changed([this] { refresh(); });
}

void CallWatch::set(const WatchSettings& settings) {
  settings_ = settings;
  sources_->watch(settings);
  refresh();
}

Json CallWatch::upcoming() const { return calls_json(listed_, calendars_); }

void CallWatch::check_address(const std::string& address, std::function<void(Status)> done) {
  sources_->check_address(address, std::move(done));
}

void CallWatch::refresh() {
  assert_main_thread("the call watch");
  const std::int64_t now = links_.now_ms();
  auto calendars = sources_->calendars();
  for (CalendarInfo& info : calendars) {
    const auto& off = settings_.calendars_off;
    info.enabled = std::find(off.begin(), off.end(), info.id) == off.end();
  }
  calls_.clear();
  if (settings_.enabled) {
    calls_ = sources_->calls_between(now - kJustBegunMs, now + kAheadMs + kLongestWaitMs);
    std::erase_if(calls_, [this](const Call& call) {
      const auto& off = settings_.calendars_off;
      return std::find(off.begin(), off.end(), call.calendar) != off.end();
    });
  }
  if (auto listed = calendar::upcoming(calls_, now); listed != listed_ || calendars != calendars_) {
    listed_ = std::move(listed);
    calendars_ = std::move(calendars);
    links_.emit("calls-changed", calls_json(listed_, calendars_));
  }
  if (auto next = next_call(calls_, now); next != next_) {
    next_ = std::move(next);
    links_.next_call(next_);
  }
  // Calls due together (two at the same hour) each get their notification
  // and their Join; the page names the last one told.
  while (!lock_->locked()) {
    auto due = due_call(calls_, now, settings_.lead_minutes, surfaced_.ids());
    if (!due) break;
    surfaced_.add(due->id, due->start_ms, now);
    // The page hears of the call before its window shows: a show alone
    // restarts every check, the camera's and the microphone's too, and for
    // a call nothing may open a device by itself.
    links_.emit("call-soon", Json{{"call", call_json(*due)}});
    links_.surface(*due);
  }
  if (!settings_.enabled) {
    timer_.reset();
    return;
  }
  schedule(next_moment(calls_, now, settings_.lead_minutes, surfaced_.ids()), now);
}

void CallWatch::schedule(std::int64_t at, std::int64_t now) {
  timer_ = attach_timeout(
      std::chrono::milliseconds(at - now),
      +[](gpointer self) -> gboolean {
        // The refresh replaces this source with the next one.
        static_cast<CallWatch*>(self)->refresh();
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace okaylight::calendar
