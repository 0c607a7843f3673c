#include "platform/linux/desktop_opener.hpp"

#include <array>
#include <string_view>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/linux/glib_main_thread.hpp"
#include "shell/glib_ptr.hpp"

namespace okaylight {

namespace {

constexpr const char* kPrivacyScheme = "x-apple.systempreferences";
constexpr const char* kSettingsProgram = "gnome-control-center";

struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

// GNOME Settings panels for each section, best first. Which of them exist
// depends on the GNOME version (GNOME 43 has camera and microphone panels
// but no privacy panel; later versions gather them under one privacy
// panel), so the first installed one is opened, or GNOME Settings itself
// when none is.
std::vector<const char*> privacy_panels(std::string_view anchor) {
  if (anchor == "Privacy_Camera") return {"camera", "privacy"};
  if (anchor == "Privacy_Microphone") return {"microphone", "privacy"};
  return {"privacy"};
}

bool settings_panel_installed(const char* panel) {
  const std::string desktop_id = std::string("gnome-") + panel + "-panel.desktop";
  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(desktop_id.c_str()));
  return info != nullptr;
}

Status open_privacy_settings_app(const std::string& url) {
  const GUriPtr uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
  const char* query = uri ? g_uri_get_query(uri.get()) : nullptr;
  const GCharPtr program(g_find_program_in_path(kSettingsProgram));
  if (!program) return failure("No privacy settings application is installed");

  std::vector<char*> argv = {program.get()};
  for (const char* panel : privacy_panels(query ? query : "")) {
    if (settings_panel_installed(panel)) {
      argv.push_back(const_cast<char*>(panel));
      break;
    }
  }
  argv.push_back(nullptr);
  // Fixed arguments and no shell; the child is reaped by GLib.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr,
                     nullptr)) {
    return failure("Could not start the privacy settings");
  }
  return success();
}

// A local file that its default handler would run rather than show.
bool names_local_program(const std::string& url) {
  GObjectPtr<GFile> file(g_file_new_for_uri(url.c_str()));
  GObjectPtr<GFileInfo> info(g_file_query_info(
      file.get(),
      G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE "," G_FILE_ATTRIBUTE_UNIX_MODE,
      G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info) return false;  // nothing there to run; the handler reports it
  if (g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY) return false;
  const guint32 mode = g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_UNIX_MODE);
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
  const char* scheme = g_uri_peek_scheme(url.c_str());  // lower-cased, interned
  if (scheme && std::string_view(scheme) == kPrivacyScheme) return open_privacy_settings_app(url);
  if (scheme && std::string_view(scheme) == "file" && names_local_program(url)) {
    return failure("Refusing to run a local program");
  }
  GError* raw_error = nullptr;
  const bool opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error);
  const GErrorPtr error(raw_error);
  if (!opened) return failure("g_app_info_launch_default_for_uri returned false");
  return success();
}

Status open_privacy_settings(const std::string& pane) {
  GlibMainThread main_thread;
  DesktopUrlSystem system;
  return open_privacy_settings(main_thread, system, pane);
}

Status open_external_url(const std::string& address) {
  GlibMainThread main_thread;
  DesktopUrlSystem system;
  return open_external_url(main_thread, system, address);
}

}  // namespace okaylight
