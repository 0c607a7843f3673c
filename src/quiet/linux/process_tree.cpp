#include "quiet/linux/process_tree.hpp"

#include <unistd.h>

#include <string>

#include "base/linux_files.hpp"

namespace okaylight::quiet {

namespace {

// The parent of `pid`: the fourth field of /proc/PID/stat, counted after the
// command name's closing parenthesis (the name may hold blanks and parentheses).
pid_t parent_of(pid_t pid) {
  const auto stat = linux_files::read_text("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return 0;
  const auto name_end = stat->rfind(')');
  if (name_end == std::string::npos || name_end + 4 > stat->size()) return 0;
  const auto start = name_end + 4;  // ") S "
  const auto end = stat->find(' ', start);
  const auto parent = linux_files::parse_decimal(std::string_view(*stat).substr(start, end - start));
  return parent ? static_cast<pid_t>(*parent) : 0;
}

}  // namespace

bool in_our_process_tree(pid_t pid) {
  const pid_t self = getpid();
  // pid 1 ends every chain; a bounded walk also ends one read mid-change.
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    if (pid == self) return true;
    pid = parent_of(pid);
  }
  return false;
}

}  // namespace okaylight::quiet
