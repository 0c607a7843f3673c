/*
 * Turns calls and calendars into the JSON the page receives, and a call into one line of readable
 * text. calls_json builds its entries with call_json, so a call has the same shape in the list as
 * when it is sent alone.
 */
#include "calendar/calls.hpp"

#include <glib.h>

#include "base/glib_ptr.hpp"

namespace okaylight::calendar {

Json call_json(const Call& call) {
  Json object = Json::object();
  object["id"] = call.id;
  object["title"] = call.title;
  object["start"] = call.start_ms;
  object["end"] = call.end_ms;
  // The key is there either way, with null for a call without a link.
  object["link"] = call.link ? Json(*call.link) : Json(nullptr);
  object["calendar"] = call.calendar;
  return object;
}

Json calls_json(const std::vector<Call>& calls, const std::vector<CalendarInfo>& calendars) {
  Json listed = Json::array();
  for (const Call& call : calls) listed.push_back(call_json(call));
  Json found = Json::array();
  for (const CalendarInfo& info : calendars) {
    Json object = Json::object();
    object["id"] = info.id;
    object["name"] = info.name;
    object["origin"] = info.origin == Origin::Desktop ? "desktop" : "subscription";
    object["enabled"] = info.enabled;
    object["error"] = info.error ? Json(*info.error) : Json(nullptr);
    found.push_back(std::move(object));
  }
  Json answer = Json::object();
  answer["calls"] = std::move(listed);
  answer["calendars"] = std::move(found);
  return answer;
}

std::string call_label(const Call& call) {
  std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> start(
      g_date_time_new_from_unix_local(call.start_ms / 1000), &g_date_time_unref);
  // GLib gives null for a time it can't represent; the title then stands alone.
  if (!start) return call.title;
  GCharPtr time(g_date_time_format(start.get(), "%H:%M"));
  return call.title + " at " + time.get();
}

}  // namespace okaylight::calendar
