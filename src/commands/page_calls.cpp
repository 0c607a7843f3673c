#include "commands/page_calls.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "autostart/autostart.hpp"
#include "base/json_limits.hpp"
#include "camera/camera.hpp"
#include "commands/call_arguments.hpp"
#include "network/network.hpp"
#include "url_opener/url_opener.hpp"

namespace okaylight {

namespace {

// What a body's value tells the page.
Result<Json> answer(const Status& status) {
  if (!status) return failure(status.error());
  return Json(nullptr);
}

Result<Json> answer(bool value) { return Json(value); }

Result<Json> answer(const NetInterface& network) {
  // The page reads {kind, label} in this order.
  Json object = Json::object();
  object["kind"] = network.kind;
  object["label"] = network.label;
  return object;
}

Result<Json> answer(Result<Json> value) { return value; }

// Runs `body` and answers with its value; a body that returns nothing
// answers null.
template <class Body>
Result<Json> answer_of(const Body& body) {
  if constexpr (std::is_void_v<decltype(body())>) {
    body();
    return Json(nullptr);
  } else {
    return answer(body());
  }
}

// One call the page may make: its name, and what decodes its arguments and
// runs its body.
struct CallRow {
  std::string_view name;
  std::function<void(CallTargets&, const CallArguments&, const Reply&)> run;
};

// The row {name, decode, body}. `decode` turns the arguments into one
// value (a Result); the body gets the targets and that value (nothing for
// NoArguments) and answers with what it returns, or, when it takes a Reply
// as well, through that, at once or later.
template <class Decode, class Body>
CallRow row(std::string_view name, Decode decode, Body body) {
  return {name, [decode = std::move(decode), body = std::move(body)](
                    CallTargets& targets, const CallArguments& arguments, const Reply& reply) {
            const auto decoded = decode(arguments);
            if (!decoded) return reply(failure(decoded.error()));
            const auto& argument = decoded.value();
            using Argument = std::decay_t<decltype(argument)>;
            if constexpr (std::is_invocable_v<const Body&, CallTargets&, const Argument&, const Reply&>) {
              body(targets, argument, reply);
            } else if constexpr (std::is_same_v<Argument, NoArguments>) {
              reply(answer_of([&] { return body(targets); }));
            } else {
              reply(answer_of([&] { return body(targets, argument); }));
            }
          }};
}

// The store's arguments: every store is named by its file name, `path`.
struct StoreLoad {
  std::string path;
  KvStoreOptions options;
};
struct StoreKey {
  std::string path;
  std::string key;
};
struct StoreEntry {
  std::string path;
  std::string key;
  Json value;
};

Result<std::string> store_text(const CallArguments& arguments, const char* name) {
  const Json* found = arguments.find(name);
  if (!found || !found->is_string()) return arguments.refuse(std::string("`") + name + "` must be a text");
  return found->get<std::string>();
}

Result<std::string> store_path(const CallArguments& arguments) { return store_text(arguments, "path"); }

// {path, autoSave, defaults}: automatic save unless autoSave is false, no
// defaults unless they are an object; null means the same as missing.
Result<StoreLoad> store_load(const CallArguments& arguments) {
  auto path = store_path(arguments);
  if (!path) return failure(path.error());
  StoreLoad load{path.value(), {}};
  if (const Json* auto_save = arguments.find("autoSave"); auto_save && !auto_save->is_null()) {
    if (!auto_save->is_boolean()) return arguments.refuse("`autoSave` must be a boolean");
    load.options.auto_save = auto_save->get<bool>();
  }
  if (const Json* defaults = arguments.find("defaults"); defaults && !defaults->is_null()) {
    if (!defaults->is_object()) return arguments.refuse("`defaults` must be an object");
    load.options.defaults = *defaults;
  }
  return load;
}

Result<StoreKey> store_key(const CallArguments& arguments) {
  auto path = store_path(arguments);
  if (!path) return failure(path.error());
  auto key = store_text(arguments, "key");
  if (!key) return failure(key.error());
  return StoreKey{path.value(), key.value()};
}

// A missing value is stored as null.
Result<StoreEntry> store_entry(const CallArguments& arguments) {
  auto at = store_key(arguments);
  if (!at) return failure(at.error());
  const Json* value = arguments.find("value");
  return StoreEntry{at.value().path, at.value().key, value ? *value : Json(nullptr)};
}

// {until}: milliseconds since 1970; null or missing is kDefaultHold from
// now. Bounded so that no conversion overflows.
Result<quiet::WallClock::time_point> hold_until(const CallArguments& arguments) {
  const Json* until = arguments.find("until");
  if (!until || until->is_null()) return quiet::WallClock::now() + quiet::kDefaultHold;
  constexpr double kLimit = 1e15;  // some 31,700 years
  if (!until->is_number() || !(std::abs(until->get<double>()) < kLimit))
    return arguments.refuse("`until` must be a time in milliseconds since 1970, or null");
  const auto ms = std::chrono::milliseconds(static_cast<std::int64_t>(until->get<double>()));
  return quiet::WallClock::time_point(std::chrono::duration_cast<quiet::WallClock::duration>(ms));
}

// The body of a call that needs the desktop quieting part.
template <class Body>
auto with_quiet(Body body) {
  return [body = std::move(body)](CallTargets& t, const auto& argument, const Reply& reply) {
    if (!t.quiet) return reply(failure("quieting the desktop is not available"));
    body(*t.quiet, argument, reply);
  };
}

Result<Json> support_answer(const quiet::QuietSupport& support) {
  const auto text_or_null = [](const std::optional<std::string>& line) {
    return line ? Json(*line) : Json(nullptr);
  };
  Json object = Json::object();
  object["pauseMedia"] = support.pause_media;
  object["focusMode"] = text_or_null(support.focus_mode);
  object["silenceApps"] = text_or_null(support.silence_apps);
  return object;
}
// {enabled, leadMinutes, subscriptions, calendarsOff}: what the page's
// settings say to watch.
Result<calendar::WatchSettings> call_watch_settings(const CallArguments& arguments) {
  auto enabled = arguments.boolean("enabled");
  if (!enabled) return failure(enabled.error());
  auto lead = arguments.integer("leadMinutes", 0, 30);
  if (!lead) return failure(lead.error());
  auto subscriptions = arguments.texts("subscriptions");
  if (!subscriptions) return failure(subscriptions.error());
  auto off = arguments.texts("calendarsOff");
  if (!off) return failure(off.error());
  return calendar::WatchSettings{enabled.value(), lead.value(), std::move(subscriptions).value(),
                                 std::move(off).value()};
}

// {state}: an object, whatever the page puts in it.
Result<Json> page_state(const CallArguments& arguments) {
  const Json* state = arguments.find("state");
  if (!state || !state->is_object()) return arguments.refuse("`state` must be an object");
  return *state;
}

constexpr const char* kCalendarsNotReady = "calendars are not ready yet";

// Every call the page may make. A new call is one row here and its body in
// the subsystem that answers it.
const std::vector<CallRow>& call_table() {
  static const std::vector<CallRow> rows = {
      row("set_tray_state", text_argument("state"),
          [](CallTargets& t, const std::string& state) {
            // A page that got a preflight to its verdict works.
            if (tray::is_verdict(state)) t.page_settled();
            return tray::set_tray_state(t.tray, state);
          }),
      row("set_global_shortcut", optional_text_argument("accelerator"),
          [](CallTargets& t, const std::optional<std::string>& accelerator, const Reply& reply) {
            // The page sends its shortcut once its settings are loaded, by
            // which time it listens to events.
            t.page_ready();
            if (!t.shortcuts) return reply(failure("global shortcuts are not ready yet"));
            set_global_shortcut(*t.shortcuts, accelerator, [reply](const Status& done) {
              // Said where a user looking at the terminal or the journal would
              // ask why the key does nothing.
              if (!done) g_printerr("okaylight: the global shortcut is off: %s\n", done.error().c_str());
              reply(answer(done));
            });
          }),
      row("camera_in_use", no_arguments, [](CallTargets&) { return camera_report().use.in_use; }),
      row("active_network", no_arguments, [](CallTargets&) { return active_network(); }),
      row("autostart_enabled", no_arguments, [](CallTargets&) { return autostart::enabled(); }),
      row("set_autostart", boolean_argument("enabled"),
          [](CallTargets&, bool enabled) { return autostart::set(enabled); }),
      row("open_privacy_settings", text_argument("pane"),
          [](CallTargets&, const std::string& pane) { return open_privacy_settings(pane); }),
      row("open_external_url", text_argument("url"),
          [](CallTargets&, const std::string& url) { return open_external_url(url); }),

      row("quiet_support", no_arguments,
          with_quiet([](quiet::QuietDesktop& q, NoArguments, const Reply& reply) {
            q.support([reply](const quiet::QuietSupport& support) { reply(support_answer(support)); });
          })),
      row("pause_media", no_arguments,
          with_quiet([](quiet::QuietDesktop& q, NoArguments, const Reply& reply) {
            reply(Json{{"paused", q.media.pause_playing()}});
          })),
      row("resume_media", no_arguments,
          with_quiet([](quiet::QuietDesktop& q, NoArguments, const Reply& reply) {
            q.media.resume();
            reply(Json(nullptr));
          })),
      row("hold_notifications", hold_until,
          with_quiet([](quiet::QuietDesktop& q, quiet::WallClock::time_point until, const Reply& reply) {
            reply(Json{{"held", q.notifications.hold(until)}});
          })),
      row("release_notifications", no_arguments,
          with_quiet([](quiet::QuietDesktop& q, NoArguments, const Reply& reply) {
            q.notifications.release();
            reply(Json(nullptr));
          })),
      row("quiet_other_apps", no_arguments,
          with_quiet([](quiet::QuietDesktop& q, NoArguments, const Reply& reply) {
            q.other_apps.quiet([reply](int muted) { reply(Json{{"muted", muted}}); });
          })),
      row("unquiet_other_apps", no_arguments,
          with_quiet([](quiet::QuietDesktop& q, NoArguments, const Reply& reply) {
            q.other_apps.unquiet([reply] { reply(Json(nullptr)); });
          })),
      row("set_call_watch", call_watch_settings,
          [](CallTargets& t, const calendar::WatchSettings& settings) -> Status {
            if (!t.calls) return failure(kCalendarsNotReady);
            t.calls->set(settings);
            return success();
          }),
      row("upcoming_calls", no_arguments,
          [](CallTargets& t) -> Result<Json> {
            if (!t.calls) return failure(kCalendarsNotReady);
            return t.calls->upcoming();
          }),
      row("check_calendar_address", text_argument("url"),
          [](CallTargets& t, const std::string& url, const Reply& reply) {
            if (!t.calls) return reply(failure(kCalendarsNotReady));
            t.calls->check_address(url, [reply](const Status& checked) { reply(answer(checked)); });
          }),

      row("window:show", no_arguments, [](CallTargets& t) { t.window.show(); }),
      row("window:hide", no_arguments, [](CallTargets& t) { t.window.hide(); }),
      row("window:set_focus", no_arguments, [](CallTargets& t) { t.window.focus(); }),
      row("window:start_dragging", no_arguments, [](CallTargets& t) { t.window.start_dragging(); }),
      row("window:prerender", no_arguments, [](CallTargets& t) { return t.window.prerender(); }),
      row("window:prerendered", no_arguments, [](CallTargets& t) { t.window.prerendered(); }),
      row("window:page_painted", no_arguments, [](CallTargets& t) { t.window.page_painted(); }),

      row("page:keep_state", page_state,
          [](CallTargets& t, const Json& state) -> Status {
            if (!t.keepsake) return failure("the page's state cannot be kept here");
            return t.keepsake->keep(state);
          }),
      row("page:kept_state", no_arguments,
          [](CallTargets& t) -> Result<Json> {
            const Json kept = t.keepsake ? t.keepsake->kept() : Json(nullptr);
            if (!kept.is_null()) g_message("the page loaded afresh takes back what the page before it kept");
            return kept;
          }),

      row("store:load", store_load,
          [](CallTargets& t, const StoreLoad& load) -> Status {
            auto store = t.stores.load(load.path, load.options);
            if (!store) return failure(store.error());
            return success();
          }),
      row("store:get", store_key,
          [](CallTargets& t, const StoreKey& at) -> Result<Json> {
            auto store = t.stores.loaded(at.path);
            if (!store) return failure(store.error());
            const std::optional<Json> value = store.value()->get(at.key);
            return Json{{"exists", value.has_value()}, {"value", value ? *value : Json(nullptr)}};
          }),
      row("store:set", store_entry,
          [](CallTargets& t, const StoreEntry& entry) -> Status {
            auto store = t.stores.loaded(entry.path);
            if (!store) return failure(store.error());
            return store.value()->set(entry.key, entry.value);
          }),
      row("store:save", store_path,
          [](CallTargets& t, const std::string& path) -> Status {
            auto store = t.stores.loaded(path);
            if (!store) return failure(store.error());
            return store.value()->save();
          }),

  };
  return rows;
}

// A rejection text that survives being read up to its first NUL.
Error printable(const std::string& text) {
  std::string shown;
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

void answer_page_call(CallTargets& targets, const Json& message, const Reply& send) {
  // Every rejection, at once or later, keeps a NUL in it visible.
  const Reply reply = [send](Result<Json> answer) {
    if (answer) return send(std::move(answer));
    send(printable(answer.error()));
  };
  auto cmd = message.is_object() ? message.find("cmd") : message.end();
  if (cmd == message.end() || !cmd->is_string())
    return reply(failure("malformed call: `cmd` must be a text"));
  const std::string& name = cmd->get_ref<const std::string&>();
  const auto& rows = call_table();
  const auto found =
      std::find_if(rows.begin(), rows.end(), [&name](const CallRow& r) { return r.name == name; });
  if (found == rows.end()) return reply(failure("unknown command: " + name));
  static const Json kNoArguments = Json::object();
  auto args = message.find("args");
  found->run(targets, CallArguments(name, args == message.end() ? kNoArguments : *args), reply);
}

}  // namespace okaylight
