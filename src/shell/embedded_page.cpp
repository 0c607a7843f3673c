#include "embedded_page.hpp"

#include <zlib.h>

#include <utility>

namespace okaylight {

std::string mime_type_for(std::string_view path) {
  static const std::pair<std::string_view, const char*> kTypes[] = {
      {".html", "text/html"},     {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},       {".png", "image/png"},        {".svg", "image/svg+xml"},
      {".jpg", "image/jpeg"},     {".jpeg", "image/jpeg"},      {".webp", "image/webp"},
      {".ico", "image/x-icon"},   {".json", "application/json"}, {".woff2", "font/woff2"},
      {".woff", "font/woff"},     {".wasm", "application/wasm"}, {".txt", "text/plain"},
  };
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view extension = path.substr(dot);
    for (const auto& [known, type] : kTypes) {
      if (extension == known) return type;
    }
  }
  return "application/octet-stream";
}

Result<PageFiles> PageFiles::expand(std::span<const EmbeddedFile> files) {
  PageFiles page;
  for (const EmbeddedFile& file : files) {
    std::string content(file.original_size, '\0');
    uLongf size = static_cast<uLongf>(content.size());
    int result = uncompress(reinterpret_cast<Bytef*>(content.data()), &size, file.data, static_cast<uLong>(file.size));
    if (result != Z_OK || size != file.original_size) {
      return failure(std::string("the embedded page file ") + file.path + " is damaged");
    }
    page.files_.emplace(file.path, File{mime_type_for(file.path), std::move(content)});
  }
  return page;
}

const PageFiles::File* PageFiles::find(std::string_view path) const {
  if (path.empty() || path == "/") path = "/index.html";
  auto found = files_.find(path);
  return found == files_.end() ? nullptr : &found->second;
}

}  // namespace okaylight
