#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "base/result.hpp"

namespace okaylight {

// What the page hands the native side to find again when it is loaded
// afresh after its web process was let go: the records and the view it
// showed, so the user sees the same cards. In memory only: a new start of
// the program, or a reload after a crash, begins afresh. Main thread only.
class PageKeepsake {
 public:
  // Far above what the page keeps (five records and a view, about 2 KiB);
  // a page gone wrong must not grow the resting program instead.
  static constexpr std::size_t kLimitBytes = std::size_t{64} * 1024;

  // Keeps `state` in place of what was kept; refuses a larger one and
  // keeps the last.
  Status keep(Json state) {
    if (state.dump(-1, ' ', false, Json::error_handler_t::replace).size() > kLimitBytes)
      return failure("the page's state is larger than " + std::to_string(kLimitBytes) + " bytes");
    kept_ = std::move(state);
    return success();
  }
  // What was kept last; null when nothing was.
  const Json& kept() const {
    static const Json nothing;
    return kept_ ? *kept_ : nothing;
  }
  // After a crash the page reloads as at start: a restored verdict would
  // pass for a page that works and cut a crash loop's back-off short.
  void forget() { kept_.reset(); }

 private:
  std::optional<Json> kept_;
};

}  // namespace okaylight
