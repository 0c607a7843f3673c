/*
 * Reads named values out of a call's JSON arguments without converting between types, and words
 * the refusal when one does not fit. The readers share a path: find() looks the member up,
 * missing() and wrong_type() describe what is wrong, and refuse() puts the call's name before it.
 * Values are returned as copies, while find() hands out a pointer into the arguments.
 */
#include "commands/call_arguments.hpp"

namespace okaylight {

namespace {

const char* json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a text";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::discarded: return "nothing";
    // The integer, unsigned and floating kinds all end here.
    default: return "a number";
  }
}

}  // namespace

Result<std::string> CallArguments::text(const char* name) const {
  const Json* member = find(name);
  if (!member) return missing(name);
  if (!member->is_string()) return wrong_type(name, "a text", *member);
  return member->get<std::string>();
}

Result<bool> CallArguments::boolean(const char* name) const {
  const Json* member = find(name);
  if (!member) return missing(name);
  if (!member->is_boolean()) return wrong_type(name, "a boolean", *member);
  return member->get<bool>();
}

Result<std::optional<std::string>> CallArguments::optional_text(const char* name) const {
  const Json* member = find(name);
  if (!member || member->is_null()) return std::optional<std::string>();
  if (!member->is_string()) return wrong_type(name, "a text or null", *member);
  return std::optional<std::string>(member->get<std::string>());
}

Result<int> CallArguments::integer(const char* name, int least, int most) const {
  const Json* member = find(name);
  if (!member) return missing(name);
  // A number written with a fraction, 4.0 included, is stored as floating and refused here.
  if (!member->is_number_integer()) return wrong_type(name, "a whole number", *member);
  const auto value = member->get<long long>();
  // Compared as long long, before the cast, so 4294967297 is refused rather than cut down to 1.
  // With bounds 1 and 10, a 12 is answered with "must be from 1 to 10, not 12".
  if (value < least || value > most)
    return refuse(std::string("`") + name + "` must be from " + std::to_string(least) + " to " +
                  std::to_string(most) + ", not " + std::to_string(value));
  return static_cast<int>(value);
}

Result<std::vector<std::string>> CallArguments::texts(const char* name) const {
  const Json* member = find(name);
  if (!member) return missing(name);
  if (!member->is_array()) return wrong_type(name, "an array of texts", *member);
  std::vector<std::string> values;
  for (const Json& item : *member) {
    // One item of another type refuses the whole array; an empty array gives an empty list.
    if (!item.is_string())
      return refuse(std::string("`") + name + "` must hold texts only, not " + json_type_name(item));
    values.push_back(item.get<std::string>());
  }
  return values;
}

const Json* CallArguments::find(const char* name) const {
  // Arguments that are no object count as having no members, so a required value is reported
  // missing and an optional one is none.
  if (!args_.is_object()) return nullptr;
  auto found = args_.find(name);
  return found == args_.end() ? nullptr : &*found;
}

Error CallArguments::refuse(const std::string& detail) const {
  const bool facility = call_.find(':') != std::string_view::npos;
  return failure("invalid arguments for " + std::string(facility ? "" : "command ") + std::string(call_) +
                 ": " + detail);
}

Error CallArguments::missing(const char* name) const { return refuse(std::string("missing `") + name + "`"); }

Error CallArguments::wrong_type(const char* name, const char* expected, const Json& got) const {
  return refuse(std::string("`") + name + "` must be " + expected + ", not " + json_type_name(got));
}

}  // namespace okaylight
