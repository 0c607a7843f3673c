#pragma once

#include <optional>
#include <string>

namespace okaylight {

// The folder WebKit loads the page's web process module from
// (src/web_process/): web-process/ beside the program in its build folder,
// else lib/okaylight/web-process/ under the prefix it is installed in;
// std::nullopt when neither is there.
std::optional<std::string> web_process_module_dir();

}  // namespace okaylight
