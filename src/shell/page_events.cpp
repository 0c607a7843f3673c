/*
 * Passes events straight on while the page is ready, and otherwise holds the newest for
 * page_ready.
 */
#include "shell/page_events.hpp"

namespace okaylight {

PageEvents::PageEvents(Send send, std::function<void()> wake)
    : send_(std::move(send)), wake_(std::move(wake)) {}

void PageEvents::emit(const std::string& event, const Json& payload) {
  if (ready_) return send_(event, payload);
  held_.emplace(event, payload);
  if (wake_on_event_) wake_();
}

void PageEvents::page_ready() {
  ready_ = true;
  wake_on_event_ = false;
  // Emptied before sending, so a held event goes out once.
  if (auto held = std::exchange(held_, std::nullopt)) send_(held->first, held->second);
}

void PageEvents::page_down(bool wake_on_event) {
  ready_ = false;
  wake_on_event_ = wake_on_event;
}

}  // namespace okaylight
