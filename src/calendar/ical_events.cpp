/*
 * Reads iCalendar data with libical and turns the events that count as calls into dated
 * occurrences. parse_calendar yields the component tree, and calls_between walks its events twice:
 * first to note which occurrences have an event of their own, then to filter each event through
 * call_event and let libical expand it into add_occurrence. call_event and occurrence_id also
 * serve the desktop's calendars, so both kinds of source agree on what a call is and how it is
 * identified.
 */
#include "calendar/ical_events.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "calendar/call_links.hpp"

namespace okaylight::calendar {

namespace {

// Joins the values of all properties of this kind, one per line, since an event may repeat a
// property. The walk uses the cursor kept inside the component, so the loop body must not start
// another property walk on the same event.
std::string text_of(icalcomponent* event, icalproperty_kind kind) {
  std::string joined;
  for (icalproperty* p = icalcomponent_get_first_property(event, kind); p;
       p = icalcomponent_get_next_property(event, kind)) {
    const char* value = icalproperty_get_value_as_string(p);
    if (!value) continue;
    if (!joined.empty()) joined += '\n';
    joined += value;
  }
  return joined;
}

std::string folded_address(const char* value) {
  std::string address = value ? value : "";
  // Only ASCII letters are folded ('A' is 65, and 65 + 32 = 97 is 'a'), whatever the locale. This
  // comes before the prefix test, so "MAILTO:" is recognised too.
  std::transform(address.begin(), address.end(), address.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  if (address.starts_with("mailto:")) address.erase(0, 7);
  return address;
}

// Compares each declined attendee with the user's addresses, both folded to the same form. An
// attendee without a PARTSTAT has not declined, and with no known addresses no event counts as
// declined.
bool declined_by(icalcomponent* event, const SelfAddresses& self) {
  if (self.empty()) return false;
  for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
       p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
    icalparameter* partstat = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER);
    if (!partstat || icalparameter_get_partstat(partstat) != ICAL_PARTSTAT_DECLINED) continue;
    const std::string address = folded_address(icalproperty_get_attendee(p));
    for (const std::string& mine : self) {
      if (folded_address(mine.c_str()) == address) return true;
    }
  }
  return false;
}

// A time with no zone attached is counted as UTC, so a caller that knows the zone must set it
// first, as recurrence_id does.
std::time_t utc_seconds(icaltimetype time) {
  return icaltime_as_timet_with_zone(time, time.zone ? time.zone : icaltimezone_get_utc_timezone());
}

// The zone a property's TZID names: the calendar's own VTIMEZONE, else the
// system's zone of that name; none without a TZID.
const icaltimezone* zone_of(icalproperty* property, icalcomponent* calendar) {
  icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  const char* name = tzid ? icalparameter_get_tzid(tzid) : nullptr;
  if (!name) return nullptr;
  if (icaltimezone* own = icalcomponent_get_timezone(calendar, name)) return own;
  return icaltimezone_get_builtin_timezone(name);
}

// The RECURRENCE-ID of an event, in seconds since the epoch.
std::optional<std::time_t> recurrence_id(icalcomponent* event, icalcomponent* calendar) {
  icalproperty* property = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
  if (!property) return std::nullopt;
  icaltimetype time = icalproperty_get_recurrenceid(property);
  if (icaltime_is_null_time(time)) return std::nullopt;
  // Without its zone, 10:00 in a zone one hour ahead of UTC would be taken as 10:00 UTC instead of
  // 09:00, and the override would no longer match the occurrence it replaces.
  if (!icaltime_is_utc(time)) time.zone = zone_of(property, calendar);
  return utc_seconds(time);
}

// libical's recurrence walk reads every RDATE as UTC, whatever its TZID:
// each is rewritten in UTC from its own zone first (periods stay as they are).
void rdates_in_utc(icalcomponent* event, icalcomponent* calendar) {
  for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
    icaldatetimeperiodtype date = icalproperty_get_rdate(p);
    const icaltimezone* zone = zone_of(p, calendar);
    // Left alone are dates without a known zone, periods (their single time is null) and whole
    // days, which have no hour to convert.
    if (!zone || icaltime_is_null_time(date.time) || date.time.is_date) continue;
    date.time.zone = zone;
    date.time = icaltime_convert_to_zone(date.time, icaltimezone_get_utc_timezone());
    // The value is UTC now, so the TZID must go. Its absence also makes a later pass over the same
    // calendar skip this RDATE instead of shifting it again.
    icalproperty_remove_parameter_by_kind(p, ICAL_TZID_PARAMETER);
    icalproperty_set_rdate(p, date);
  }
}

// What add_occurrence needs to know about one event, handed through libical's untyped pointer.
// Everything is borrowed from calls_between and valid only during the expansion; a null
// `overridden` means that no occurrence is skipped.
struct Expansion {
  const CallEvent* event;
  const std::string* calendar_id;
  const std::set<std::time_t>* overridden;
  std::vector<Call>* calls;
};

void add_occurrence(icalcomponent*, icaltime_span* span, void* data) {
  auto& expansion = *static_cast<Expansion*>(data);
  // An occurrence with an event of its own is left to that event, so a moved call doesn't also
  // appear at its old time.
  if (expansion.overridden && expansion.overridden->contains(span->start)) return;
  // libical's spans are in seconds and Call holds milliseconds: 1,800 becomes 1,800,000. An end
  // before the start is raised to the start.
  expansion.calls->push_back(Call{
      .id = occurrence_id(*expansion.calendar_id, expansion.event->uid, span->start),
      .title = expansion.event->title,
      .start_ms = static_cast<std::int64_t>(span->start) * 1000,
      .end_ms = static_cast<std::int64_t>(std::max(span->end, span->start)) * 1000,
      .link = expansion.event->link,
      .calendar = *expansion.calendar_id,
  });
}

}  // namespace

std::optional<CallEvent> call_event(icalcomponent* event, const SelfAddresses& self) {
  if (!event || icalcomponent_isa(event) != ICAL_VEVENT_COMPONENT) return std::nullopt;
  const icaltimetype start = icalcomponent_get_dtstart(event);
  if (icaltime_is_null_time(start) || start.is_date) return std::nullopt;
  if (icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED) return std::nullopt;
  // An event without a TRANSP property goes on: only an explicit transparent one is refused.
  if (icalproperty* transp = icalcomponent_get_first_property(event, ICAL_TRANSP_PROPERTY);
      transp && icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENT)
    return std::nullopt;
  if (declined_by(event, self)) return std::nullopt;
  const std::string conference = text_of(event, ICAL_CONFERENCE_PROPERTY);
  const std::string location = text_of(event, ICAL_LOCATION_PROPERTY);
  const std::string description = text_of(event, ICAL_DESCRIPTION_PROPERTY);
  const std::string url = text_of(event, ICAL_URL_PROPERTY);
  auto link = meeting_link({conference, location, description, url});
  if (!link) return std::nullopt;
  const char* uid = icalcomponent_get_uid(event);
  const char* summary = icalcomponent_get_summary(event);
  // A missing or empty summary is replaced by "Call", so there is a title to show.
  return CallEvent{uid ? uid : "", summary && *summary ? summary : "Call", std::move(*link)};
}

Result<IcalPtr> parse_calendar(std::string_view text) {
  // The parser needs a terminated string, which a string_view doesn't promise.
  const std::string copy(text);
  IcalPtr root(icalparser_parse_string(copy.c_str()));
  if (!root) return failure(kNotACalendar);
  if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) return root;
  // Several calendars in one text parse as an XROOT around them: the first
  // stands for the address.
  icalcomponent* inner = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
  if (!inner) return failure(kNotACalendar);
  // The root frees its children when it goes out of scope, so the calendar is detached before a
  // second owner takes it; otherwise it would be freed twice.
  icalcomponent_remove_component(root.get(), inner);
  return IcalPtr(inner);
}

std::vector<Call> calls_between(icalcomponent* calendar, const std::string& calendar_id,
                                const SelfAddresses& self, std::time_t from, std::time_t to) {
  std::vector<Call> calls;
  if (!calendar) return calls;
  // Occurrences replaced by their own event, by uid and original start.
  std::map<std::string, std::set<std::time_t>> overridden;
  for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    // Events that call_event would refuse are noted here too: an occurrence cancelled by its own
    // event must still be dropped from its master's expansion.
    const auto rid = recurrence_id(e, calendar);
    if (!rid) continue;
    const char* uid = icalcomponent_get_uid(e);
    overridden[uid ? uid : ""].insert(*rid);
  }
  const icaltimezone* utc = icaltimezone_get_utc_timezone();
  const icaltimetype window_start = icaltime_from_timet_with_zone(from, 0, utc);
  const icaltimetype window_end = icaltime_from_timet_with_zone(to, 0, utc);
  for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    const auto event = call_event(e, self);
    if (!event) continue;
    const bool is_override = recurrence_id(e, calendar).has_value();
    // Must come before the expansion, which reads the RDATEs.
    rdates_in_utc(e, calendar);
    const auto found = overridden.find(event->uid);
    // An override gets no skip set: one that kept its original time (only its title changed, say)
    // has its own start in that set and would remove itself.
    Expansion expansion{&*event, &calendar_id,
                        is_override || found == overridden.end() ? nullptr : &found->second, &calls};
    // An override is one occurrence at its own start: it carries no rules
    // of its master's, and libical places it in its own time zone.
    icalcomponent_foreach_recurrence(e, window_start, window_end, add_occurrence, &expansion);
  }
  // Equal starts are ordered by id, so the result doesn't depend on the order of events in the
  // calendar.
  std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) {
    return std::pair(a.start_ms, a.id) < std::pair(b.start_ms, b.id);
  });
  return calls;
}

std::string occurrence_id(const std::string& calendar_id, const std::string& uid, std::time_t start) {
  // The start is part of the id, so a call moved to another hour gets a new id, and one already
  // surfaced at the old time can be surfaced again.
  return calendar_id + "\n" + uid + "\n" + std::to_string(static_cast<long long>(start));
}

}  // namespace okaylight::calendar
