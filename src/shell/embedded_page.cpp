#include "shell/embedded_page.hpp"

#include <gio/gio.h>

#include <utility>

// The built page, compiled in by glib-compile-resources.
GResource* okaylight_page_get_resource();

namespace okaylight {

namespace {

constexpr std::string_view kResourceRoot = "/app/okaylight/page";

std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

std::string mime_type_for(std::string_view path) {
  // The page cannot load without these three: module scripts and style
  // sheets are refused unless their type is right. They are fixed here
  // because MIME databases name scripts differently (shared-mime-info 2.2
  // says application/javascript) and a changed XDG_DATA_DIRS hides the
  // database altogether.
  const std::string_view extension = extension_of(path);
  if (extension == ".html") return "text/html";
  if (extension == ".js" || extension == ".mjs") return "text/javascript";
  if (extension == ".css") return "text/css";
  // Everything else (images, fonts) is named by the desktop's MIME database;
  // an unknown name is application/octet-stream.
  const std::string name(path);
  GCharPtr content_type(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
  GCharPtr mime_type(g_content_type_get_mime_type(content_type.get()));
  return mime_type ? mime_type.get() : "application/octet-stream";
}

std::optional<PageFile> find_page_file(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  // GResource drops a final slash ("/index.html/" finds "/index.html"); a
  // page file is never a folder.
  if (path.ends_with('/')) return std::nullopt;
  const std::string resource_path = std::string(kResourceRoot) + std::string(path);
  GError* raw = nullptr;
  GBytesPtr content(g_resource_lookup_data(okaylight_page_get_resource(), resource_path.c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, &raw));
  GErrorPtr error(raw);
  if (!content) {
    // A missing file is the page's own 404; anything else is a damaged build.
    if (!g_error_matches(error.get(), G_RESOURCE_ERROR, G_RESOURCE_ERROR_NOT_FOUND)) {
      g_warning("cannot read the page file %s: %s", resource_path.c_str(), error_message(error));
    }
    return std::nullopt;
  }
  return PageFile{std::move(content), mime_type_for(path)};
}

}  // namespace okaylight
