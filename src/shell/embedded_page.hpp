#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace okaylight {

// One page file as compiled in: zlib-compressed bytes and the size they
// expand to.
struct EmbeddedFile {
  const char* path;  // served path, "/index.html", "/assets/index-1a2b.js"
  const unsigned char* data;
  std::size_t size;
  std::size_t original_size;
};

// The table written at build time from the built page (tools/embed.cpp).
std::span<const EmbeddedFile> embedded_page_files();

// The MIME type a served path is answered with, from its extension.
std::string mime_type_for(std::string_view path);

// The page files expanded in memory, looked up by request path.
class PageFiles {
 public:
  struct File {
    std::string mime_type;
    std::string content;
  };

  // Fails when a file does not expand to its recorded size.
  static Result<PageFiles> expand(std::span<const EmbeddedFile> files);

  // "/" and "" mean "/index.html"; nullptr when there is no such file.
  const File* find(std::string_view path) const;
  std::size_t size() const { return files_.size(); }

 private:
  std::map<std::string, File, std::less<>> files_;
};

}  // namespace okaylight
