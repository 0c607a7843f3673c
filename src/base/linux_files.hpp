#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace okaylight::linux_files {

// The content of a small kernel or udev text file, without trailing
// newlines; std::nullopt when it cannot be read (absent, vanished, denied).
std::optional<std::string> read_text(const std::filesystem::path& file);

// The value of `KEY=value` among the lines of `text` (a uevent file, a
// udev database record after its prefix); std::nullopt when absent.
std::optional<std::string> line_value(std::string_view text, std::string_view key);

// The absolute path of the running executable.
std::optional<std::filesystem::path> running_executable();

// Digits only, no sign, no blanks, fits in an unsigned long.
std::optional<unsigned long> parse_decimal(std::string_view text);

}  // namespace okaylight::linux_files
