/*
 * Turns the text of a calendar subscription into either a local file path or a web address, and
 * derives a display name from the result. A leading slash settles the matter before any URI
 * parsing; otherwise the scheme picks the branch, and whatever fits neither gets the same
 * kBadAddress failure.
 */
#include "calendar/calendar_address.hpp"

#include <filesystem>

#include <glib.h>

#include "base/glib_ptr.hpp"
#include "calendar/calls.hpp"

namespace okaylight::calendar {

Result<CalendarAddress> parse_calendar_address(const std::string& text) {
  // The GLib calls below take C strings and would stop at an embedded NUL, checking only the part
  // before it.
  if (text.find('\0') != std::string::npos || text.empty()) return failure(kBadAddress);
  if (text.front() == '/') return CalendarAddress{LocalCalendarFile{text}};
  GError* raw = nullptr;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &raw),
                                                    &g_uri_unref);
  const GErrorPtr error(raw);
  if (!uri) return failure(kBadAddress);
  const std::string scheme = g_uri_get_scheme(uri.get());
  if (scheme == "https") {
    const char* host = g_uri_get_host(uri.get());
    if (!host || !*host) return failure(kBadAddress);
    return CalendarAddress{WebCalendar{text}};
  }
  if (scheme == "file") {
    gchar* host = nullptr;
    GCharPtr path(g_filename_from_uri(text.c_str(), &host, nullptr));
    const GCharPtr owned_host(host);
    // A file of another computer is not read as if it were here.
    const bool here = !host || g_strcmp0(host, "localhost") == 0;
    if (!path || path.get()[0] != '/' || !here) return failure(kBadAddress);
    return CalendarAddress{LocalCalendarFile{path.get()}};
  }
  return failure(kBadAddress);
}

std::string address_name(const CalendarAddress& address) {
  if (const auto* file = std::get_if<LocalCalendarFile>(&address))
    return std::filesystem::path(file->path).filename().string();
  const auto& web = std::get<WebCalendar>(address);
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(web.url.c_str(), G_URI_FLAGS_NONE, nullptr),
                                                    &g_uri_unref);
  // The host belongs to uri, so it is copied into the returned string before uri is released.
  return uri && g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : web.url;
}

}  // namespace okaylight::calendar
