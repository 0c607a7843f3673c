/*
 * Turns one call from the page into one answer. decode_page_call parses the text, then
 * answer_page_call picks a handler by the call's name. Window, store and event handlers leave
 * their result in an optional that is sent at the end, while dispatch_command gets the reply
 * itself and may use it later. An optional still empty at the end means that nothing knew the
 * name.
 */
#include "shell/page_calls.hpp"

#include <algorithm>
#include <string_view>

namespace okaylight {

namespace {

constexpr std::string_view kWindowPrefix = "window:";
constexpr std::string_view kStorePrefix = "store:";

Result<Json> null_answer() { return Json(nullptr); }

// Event names are letters, digits and "-", "/", ":", "_".
bool is_valid_event_name(const std::string& name) {
  // The empty check is needed because all_of is true for an empty range.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

// nullopt means an unknown operation, not a failed one. The prefix is already cut off:
// "window:show" arrives here as "show".
std::optional<Result<Json>> window_call(WindowControl& window, std::string_view operation) {
  if (operation == "show") {
    window.show();
    return null_answer();
  }
  if (operation == "hide") {
    window.hide();
    return null_answer();
  }
  if (operation == "set_focus") {
    window.focus();
    return null_answer();
  }
  if (operation == "start_dragging") {
    window.start_dragging();
    return null_answer();
  }
  if (operation == "is_visible") return Result<Json>(Json(window.is_visible()));
  if (operation == "prerender") return Result<Json>(Json(window.prerender()));
  if (operation == "prerendered") {
    window.prerendered();
    return null_answer();
  }
  return std::nullopt;
}

Result<Json> emit_call(PageFacilities& facilities, const Json& args) {
  auto event = args.is_object() ? args.find("event") : args.end();
  // The order matters: the iterator may be read only once it is known not to be the end, and get
  // would throw on a value that is not a string.
  if (event == args.end() || !event->is_string() || !is_valid_event_name(event->get<std::string>())) {
    return failure("invalid arguments for event:emit: `event` must be an event name");
  }
  auto payload = args.find("payload");
  facilities.emit(event->get<std::string>(), payload == args.end() ? Json(nullptr) : *payload);
  return null_answer();
}

// A rejection text that survives being read up to its first NUL.
Error printable(const std::string& text) {
  std::string shown;
  // Only a lower bound, since each NUL grows from one character to six.
  shown.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') {
      shown += "\\u0000";
    } else {
      shown += c;
    }
  }
  return failure(std::move(shown));
}

}  // namespace

Result<Json> decode_page_call(const char* text) {
  if (!text) return failure("malformed call");
  Result<Json> message = parse_bounded_json(text);
  if (!message) return failure("malformed call: " + message.error());
  return message;
}

// `send` is copied into the wrapper, because a command may answer after this function has
// returned.
void answer_page_call(PageFacilities& facilities, const Json& message, const Reply& send) {
  // Every rejection, at once or later, keeps a NUL in it visible.
  const Reply reply = [send](Result<Json> answer) {
    if (answer) return send(std::move(answer));
    send(printable(answer.error()));
  };
  auto cmd = message.is_object() ? message.find("cmd") : message.end();
  if (cmd == message.end() || !cmd->is_string())
    return reply(failure("malformed call: `cmd` must be a text"));
  const std::string& name = cmd->get_ref<const std::string&>();
  auto found_args = message.find("args");
  // A call without args and one with null args both reach the handlers as {}.
  const Json args = found_args == message.end() || found_args->is_null() ? Json::object() : *found_args;

  std::optional<Result<Json>> answer;
  std::string_view view(name);
  if (view.starts_with(kWindowPrefix)) {
    answer = window_call(facilities.window, view.substr(kWindowPrefix.size()));
  } else if (view.starts_with(kStorePrefix)) {
    answer = facilities.stores.call(view.substr(kStorePrefix.size()), args);
  } else if (view == "event:emit") {
    answer = emit_call(facilities, args);
  } else if (dispatch_command(facilities.commands, view, args, reply)) {
    // The command has taken over `reply`, so a second answer must not follow.
    return;
  }
  // Also reached for a known prefix with an unknown operation, such as "window:foo".
  if (!answer) return reply(failure("unknown command: " + name));
  reply(std::move(*answer));
}

}  // namespace okaylight
