#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/json.hpp"

namespace okaylight {

// The events the native side sends the page, held while the page cannot
// hear them (it drops events nobody listens to): before it first listens,
// and from the end of its web process until the reloaded page listens
// again. Only the latest held event is kept: it is what the user asked
// for last. An event sent while the page is down wakes it at once instead
// of after the reload's back-off; a page let go on purpose is not woken by
// events (the calendar's list changing, say), only by the next show, which
// every event that needs the page comes with. Main thread only.
class PageEvents {
 public:
  using Send = std::function<void(const std::string& event, const Json& payload)>;
  PageEvents(Send send, std::function<void()> wake);

  void emit(const std::string& event, const Json& payload);
  // The page listens from now on; a held event goes to it.
  void page_ready();
  // The page's web process ended; events wait for the reloaded page, and
  // with `wake_on_event` the first of them wakes it.
  void page_down(bool wake_on_event = true);
  bool ready() const { return ready_; }

 private:
  Send send_;
  std::function<void()> wake_;
  bool ready_ = false;
  bool wake_on_event_ = false;
  std::optional<std::pair<std::string, Json>> held_;
};

}  // namespace okaylight
