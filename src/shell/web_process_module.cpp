/*
 * Probes two paths derived from the running executable's location and returns the first that is a
 * directory.
 */
#include "shell/web_process_module.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include "base/linux_files.hpp"

namespace okaylight {

std::optional<std::string> web_process_module_dir() {
  const std::optional<std::filesystem::path> program = linux_files::running_executable();
  if (!program) return std::nullopt;
  const std::filesystem::path bin = program->parent_path();
  // A program at /usr/bin/okaylight gives /usr/bin/web-process, then
  // /usr/lib/okaylight/web-process.
  const std::array candidates{bin / "web-process", bin.parent_path() / "lib" / "okaylight" / "web-process"};
  for (const auto& candidate : candidates) {
    // With an error code, a failed lookup yields false instead of throwing, so the loop goes on.
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error)) return candidate.string();
  }
  return std::nullopt;
}

}  // namespace okaylight
