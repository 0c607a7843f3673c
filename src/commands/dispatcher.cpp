/*
 * Runs a page's command by name: dispatch_command picks the body, Arguments decodes what it needs,
 * and an answer() overload turns the outcome into the JSON handed to the reply. Bodies are
 * answered before the call returns, except the global shortcut's, which gets a callback to answer
 * with. A false return means that no reply was made and the name is left to the caller.
 */
#include "commands/dispatcher.hpp"

#include <utility>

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
    default: return "a number";
  }
}

// Reads the arguments of one named command; every failure names both.
class Arguments {
 public:
  // Keeps a view and a reference, not copies, so it must not outlive the command name and
  // arguments it was given.
  Arguments(std::string_view command, const Json& args) : command_(command), args_(args) {}

  Result<std::string> text(const char* name) const {
    const Json* member = find(name);
    if (!member) return missing(name);
    if (!member->is_string()) return wrong_type(name, "a text", *member);
    return member->get<std::string>();
  }

  Result<bool> boolean(const char* name) const {
    const Json* member = find(name);
    if (!member) return missing(name);
    if (!member->is_boolean()) return wrong_type(name, "a boolean", *member);
    return member->get<bool>();
  }

  // Missing and null both mean none.
  Result<std::optional<std::string>> optional_text(const char* name) const {
    const Json* member = find(name);
    if (!member || member->is_null()) return std::optional<std::string>();
    if (!member->is_string()) return wrong_type(name, "a text or null", *member);
    return std::optional<std::string>(member->get<std::string>());
  }

 private:
  const Json* find(const char* name) const {
    // Arguments that are no object have no members: text() and boolean() then report them missing,
    // optional_text() gives none.
    if (!args_.is_object()) return nullptr;
    auto found = args_.find(name);
    return found == args_.end() ? nullptr : &*found;
  }

  Error missing(const char* name) const {
    return failure("invalid arguments for command " + std::string(command_) + ": missing `" + name + "`");
  }

  Error wrong_type(const char* name, const char* expected, const Json& got) const {
    // A url of 5 for open_external_url ends in "must be a text, not a number".
    return failure("invalid arguments for command " + std::string(command_) + ": `" + name + "` must be " +
                   expected + ", not " + json_type_name(got));
  }

  std::string_view command_;
  const Json& args_;
};

Result<Json> answer(const Status& status) {
  if (!status) return failure(status.error());
  // Success has no value to carry and becomes null.
  return Json(nullptr);
}

Result<Json> answer(bool value) { return Json(value); }

Result<Json> answer(const NetInterface& network) {
  Json object = Json::object();
  object["kind"] = network.kind;
  object["label"] = network.label;
  return object;
}

// Decodes one argument, runs the body with it and answers.
template <class Arg, class Body>
Result<Json> with_argument(const Result<Arg>& argument, const Body& body) {
  // A bad argument is answered without running the body. Otherwise the body's return type picks
  // the answer() overload.
  if (!argument) return failure(argument.error());
  return answer(body(argument.value()));
}

}  // namespace

bool dispatch_command(const CommandBodies& bodies, std::string_view name, const Json& args,
                      const Reply& reply) {
  const Arguments arguments(name, args);
  // The second test passes over a command whose body is not set; it falls through to the last
  // branch like an unknown name.
  if (name == "set_tray_state" && bodies.set_tray_state) {
    reply(with_argument(arguments.text("state"), bodies.set_tray_state));
  } else if (name == "set_global_shortcut" && bodies.set_global_shortcut) {
    auto accelerator = arguments.optional_text("accelerator");
    if (!accelerator) {
      reply(failure(accelerator.error()));
    } else {
      // The reply is captured by copy, because the body may call back after this function has
      // returned. An accelerator of none is passed on as such, not refused.
      bodies.set_global_shortcut(accelerator.value(),
                                 [reply](const Status& status) { reply(answer(status)); });
    }
  } else if (name == "camera_in_use" && bodies.camera_in_use) {
    reply(answer(bodies.camera_in_use()));
  } else if (name == "active_network" && bodies.active_network) {
    reply(answer(bodies.active_network()));
  } else if (name == "autostart_enabled" && bodies.autostart_enabled) {
    reply(answer(bodies.autostart_enabled()));
  } else if (name == "set_autostart" && bodies.set_autostart) {
    reply(with_argument(arguments.boolean("enabled"), bodies.set_autostart));
  } else if (name == "open_privacy_settings" && bodies.open_privacy_settings) {
    reply(with_argument(arguments.text("pane"), bodies.open_privacy_settings));
  } else if (name == "open_external_url" && bodies.open_external_url) {
    reply(with_argument(arguments.text("url"), bodies.open_external_url));
  } else {
    return false;
  }
  // True means the command was recognised, not that it succeeded: a refused argument is also
  // replied to and ends here.
  return true;
}

}  // namespace okaylight
