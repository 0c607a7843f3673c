#include "shell/page_rest.hpp"

#include <utility>

namespace okaylight {

std::optional<std::chrono::milliseconds> rest_delay(const char* configured, bool automation) {
  guint64 value = 0;
  if (configured && g_ascii_string_to_unsigned(configured, 10, 1, G_MAXUINT, &value, nullptr))
    return std::chrono::milliseconds(value);
  if (automation) return std::nullopt;
  return kRestDelay;
}

PageRest::PageRest(Page page, std::chrono::milliseconds delay) : page_(std::move(page)), delay_(delay) {}

PageRest::~PageRest() = default;

void PageRest::window_hidden() {
  hidden_ = true;
  arm();
}

void PageRest::window_shown() {
  hidden_ = false;
  timer_.reset();
  page_.wake();
}

void PageRest::page_ready() {
  ready_ = true;
  arm();
}

void PageRest::page_down() {
  ready_ = false;
  timer_.reset();
}

void PageRest::arm() {
  // A new hide or a reloaded page starts the whole delay again.
  timer_.reset();
  if (hidden_ && ready_) timer_ = attach_timeout(delay_, &PageRest::on_delay, this);
}

gboolean PageRest::on_delay(gpointer self) {
  auto* rest = static_cast<PageRest*>(self);
  // arm() replaces the timer; GLib holds this one until the dispatch is over.
  if (!rest->page_.may_release()) {
    rest->arm();
    return G_SOURCE_REMOVE;
  }
  g_source_unref(rest->timer_.release());
  rest->ready_ = false;
  rest->page_.release();
  return G_SOURCE_REMOVE;
}

}  // namespace okaylight
