#include "shell/page_events.hpp"

namespace okaylight {

PageEvents::PageEvents(Send send, std::function<void()> wake) : send_(std::move(send)), wake_(std::move(wake)) {}

void PageEvents::emit(const std::string& event, const Json& payload) {
  if (ready_) return send_(event, payload);
  held_.emplace(event, payload);
  if (down_) wake_();
}

void PageEvents::page_ready() {
  ready_ = true;
  down_ = false;
  if (auto held = std::exchange(held_, std::nullopt)) send_(held->first, held->second);
}

void PageEvents::page_down() {
  ready_ = false;
  down_ = true;
}

}  // namespace okaylight
