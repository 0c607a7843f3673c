#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/glib_ptr.hpp"

namespace okaylight {

// One file of the built page (ui/dist), compiled into the program as a
// compressed GResource bundle.
struct PageFile {
  GBytesPtr content;  // expanded
  std::string mime_type;
};

// The file served at a request path: "/" and "" mean "/index.html". None
// when the page has no such file.
std::optional<PageFile> find_page_file(std::string_view path);

// The MIME type a served path is answered with.
std::string mime_type_for(std::string_view path);

}  // namespace okaylight
