#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace okaylight::calendar {

// The occurrences already surfaced, remembered across restarts in a small
// file so that a call never surfaces twice. Entries are kept for a day
// after their call's start.
class SurfacedCalls {
 public:
  // Reads `file`; a missing or unreadable file remembers nothing.
  explicit SurfacedCalls(std::filesystem::path file);

  const std::set<std::string>& ids() const { return ids_; }
  // Remembers `id` (its call starting at `start_ms`), forgets entries of
  // calls that started over a day before `now_ms`, and writes the file
  // atomically.
  void add(const std::string& id, std::int64_t start_ms, std::int64_t now_ms);

 private:
  std::filesystem::path file_;
  std::map<std::string, std::int64_t> starts_;
  std::set<std::string> ids_;
};

// The file in the user's state folder.
std::filesystem::path surfaced_calls_file();

}  // namespace okaylight::calendar
