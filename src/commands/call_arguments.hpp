#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace okaylight {

// The arguments of one call from the page, read by name before its body
// runs. A refusal names the call and the argument: "invalid arguments for
// command set_autostart: `enabled` must be a boolean, not a text". A shell
// facility ("store:get", with a colon) is named as it is, a command with
// the word "command" before it.
class CallArguments {
 public:
  CallArguments(std::string_view call, const Json& args) : call_(call), args_(args) {}

  Result<std::string> text(const char* name) const;
  Result<bool> boolean(const char* name) const;
  // Missing and null both mean none.
  Result<std::optional<std::string>> optional_text(const char* name) const;
  // A whole number from `least` to `most`.
  Result<int> integer(const char* name, int least, int most) const;
  // An array of texts.
  Result<std::vector<std::string>> texts(const char* name) const;

  // The member `name`; null when it is missing or the arguments are no object.
  const Json* find(const char* name) const;
  // A refusal of these arguments that says `detail`.
  Error refuse(const std::string& detail) const;

 private:
  Error missing(const char* name) const;
  Error wrong_type(const char* name, const char* expected, const Json& got) const;

  std::string_view call_;
  const Json& args_;
};

// The decoders of a call table's rows.
struct NoArguments {};
inline Result<NoArguments> no_arguments(const CallArguments&) { return NoArguments{}; }
inline auto text_argument(const char* name) {
  return [name](const CallArguments& arguments) { return arguments.text(name); };
}
inline auto boolean_argument(const char* name) {
  return [name](const CallArguments& arguments) { return arguments.boolean(name); };
}
inline auto optional_text_argument(const char* name) {
  return [name](const CallArguments& arguments) { return arguments.optional_text(name); };
}

}  // namespace okaylight
