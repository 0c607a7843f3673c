#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

namespace okaylight {

// The parent process id in a /proc/PID/stat line; std::nullopt when the
// line is not one. The command name in parentheses may hold any character,
// parentheses and blanks included, so the fields are read after its last ')'.
std::optional<long> parent_in_stat(std::string_view stat);

// `root` and every process descending from it, as `proc` shows them now. A
// process whose stat cannot be read is left out; one that started during
// the walk may be missed.
std::set<long> process_tree(const std::filesystem::path& proc, long root);

}  // namespace okaylight
