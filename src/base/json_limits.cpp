/*
 * Bounds the nesting of JSON, both in text and in values already built. Text is read twice: first
 * as events that only count depth, then, once that pass succeeds, by the ordinary parser. A built
 * value is walked with an explicit stack of pending nodes instead.
 */
#include "base/json_limits.hpp"

#include <utility>
#include <vector>

namespace okaylight {

namespace {

// Follows the nesting of a text being read and stops the reading as soon as
// it passes the bound.
class DepthCheck final : public nlohmann::json_sax<Json> {
 public:
  explicit DepthCheck(std::size_t limit) : limit_(limit) {}

  bool too_deep() const { return too_deep_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  // Returning false fails the parse while too_deep_ stays false, which is how malformed text gets
  // the other message.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool enter() {
    // The count rises before the comparison: with a limit of 128 the 128th open bracket passes,
    // and the 129th returns false and ends the reading.
    too_deep_ = ++depth_ > limit_;
    return !too_deep_;
  }
  bool leave() {
    --depth_;
    return true;
  }

  std::size_t limit_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

Result<Json> parse_bounded_json(std::string_view text) {
  DepthCheck check(kMaxJsonDepth);
  if (!Json::sax_parse(text.begin(), text.end(), &check, nlohmann::detail::input_format_t::json, true)) {
    if (check.too_deep()) return failure("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    return failure("not valid JSON");
  }
  // Within the bound the ordinary reader builds the value.
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

bool nests_deeper_than(const Json& value, std::size_t depth) {
  std::vector<std::pair<const Json*, std::size_t>> pending = {{&value, 0}};
  while (!pending.empty()) {
    const auto [current, above] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    // The containers around this one are in above: with depth 1, the outer array of [[]] gives 0 +
    // 1 and passes, the inner one gives 1 + 1 and exceeds it.
    if (above + 1 > depth) return true;
    for (const Json& child : *current) pending.emplace_back(&child, above + 1);
  }
  return false;
}

}  // namespace okaylight
