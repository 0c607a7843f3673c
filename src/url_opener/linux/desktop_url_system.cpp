/*
 * Routes an address by its lower-cased scheme: the privacy scheme is mapped to a PrivacySection
 * and starts a settings program, a file: URL is first looked up on disk, and the rest goes to
 * GIO's default handler. These checks come before the launch, so a refused address starts nothing.
 * No state is kept between calls, so the free functions at the end each build a system on the
 * stack and pass it to the overload that takes one.
 */
#include "url_opener/linux/desktop_url_system.hpp"

#include <memory>
#include <string_view>

#include <gio/gio.h>

#include "base/glib_ptr.hpp"
#include "base/webkit_environment.hpp"
#include "url_opener/linux/privacy_settings_app.hpp"

namespace okaylight {

namespace {

constexpr const char* kPrivacyScheme = "x-apple.systempreferences";

struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

PrivacySection section_of(std::string_view anchor) {
  // The whole query is compared, case-sensitively: "Privacy_Camera" gives Camera, "privacy_camera"
  // the general section.
  if (anchor == "Privacy_Camera") return PrivacySection::Camera;
  if (anchor == "Privacy_Microphone") return PrivacySection::Microphone;
  return PrivacySection::Privacy;
}

// The privacy settings address names its section in its query.
Status open_privacy_settings_address(const std::string& url) {
  const GUriPtr uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
  // The query belongs to the GUri, so `uri` must outlive its use; an address that does not parse
  // or has no query opens the general section.
  const char* query = uri ? g_uri_get_query(uri.get()) : nullptr;
  return open_privacy_settings_app(section_of(query ? query : ""));
}

// A local file that its default handler would run rather than show.
bool names_local_program(const std::string& url) {
  GObjectPtr<GFile> file(g_file_new_for_uri(url.c_str()));
  // Without NOFOLLOW_SYMLINKS a link is judged by its target's type and mode.
  GObjectPtr<GFileInfo> info(g_file_query_info(file.get(),
                                               G_FILE_ATTRIBUTE_STANDARD_TYPE
                                               "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
                                               "," G_FILE_ATTRIBUTE_UNIX_MODE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info) return false;  // nothing there to run; the handler reports it
  // Directories carry execute bits for searching, so they must leave before the mode test.
  if (g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY) return false;
  const guint32 mode = g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_UNIX_MODE);
  // One execute bit of the three is enough: 0755 & 0111 is nonzero, 0644 & 0111 is 0.
  if (mode & 0111) return true;
  const char* type = g_file_info_get_content_type(info.get());
  return type && (g_content_type_is_a(type, "application/x-desktop") ||
                  g_content_type_is_a(type, "application/x-executable"));
}

}  // namespace

bool DesktopUrlSystem::make_url(const std::string& text) {
  return g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr);
}

Status DesktopUrlSystem::open(const std::string& url) {
  // Not g_uri_peek_scheme: it interns every scheme it sees for good.
  const GCharPtr parsed(g_uri_parse_scheme(url.c_str()));
  // Schemes are case-insensitive, so "FILE:" has to match "file" here.
  const GCharPtr scheme(parsed ? g_ascii_strdown(parsed.get(), -1) : nullptr);
  if (scheme && std::string_view(scheme.get()) == kPrivacyScheme) return open_privacy_settings_address(url);
  if (scheme && std::string_view(scheme.get()) == "file" && names_local_program(url)) {
    return failure("Refusing to run a local program");
  }
  // The browser gets the user's environment, not what our own WebKit reads.
  const GObjectPtr<GAppLaunchContext> launch(g_app_launch_context_new());
  // Changes only the launched program's environment, not this process's.
  for (const auto& name : webkit_environment_added())
    g_app_launch_context_unsetenv(launch.get(), name.c_str());
  GError* raw_error = nullptr;
  const bool opened = g_app_info_launch_default_for_uri(url.c_str(), launch.get(), &raw_error);
  const GErrorPtr error(raw_error);
  if (!opened) {
    g_warning("cannot open an address with its default application: %s", error_message(error));
    return failure("g_app_info_launch_default_for_uri returned false");
  }
  return success();
}

Status open_privacy_settings(const std::string& pane) {
  DesktopUrlSystem system;
  return open_privacy_settings(system, pane);
}

Status open_external_url(const std::string& address) {
  DesktopUrlSystem system;
  return open_external_url(system, address);
}

}  // namespace okaylight
