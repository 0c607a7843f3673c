/*
 * Finds a process's descendants from one pass over /proc: parent_in_stat reads each process's
 * parent, and process_tree gathers these pairs as parent to children, then walks down from the
 * root.
 */
#include "camera/linux/process_tree.hpp"

#include <map>
#include <system_error>
#include <vector>

#include "base/linux_files.hpp"

namespace okaylight {

namespace fs = std::filesystem;

std::optional<long> parent_in_stat(std::string_view stat) {
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  // ") S 1234 …": the state, then the parent.
  std::string_view rest = stat.substr(name_end + 1);
  // The shortest valid rest is a blank, the state, a blank and one digit. In "42 (a) b) S 7 42"
  // the rest is " S 7 42", and the parent read is 7.
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  rest.remove_prefix(3);
  const std::size_t end = rest.find(' ');
  const std::optional<unsigned long> parent = linux_files::parse_decimal(rest.substr(0, end));
  if (!parent) return std::nullopt;
  return static_cast<long>(*parent);
}

std::set<long> process_tree(const fs::path& proc, long root) {
  std::multimap<long, long> children;
  std::error_code error;
  for (fs::directory_iterator entry(proc, error), end; !error && entry != end; entry.increment(error)) {
    const std::optional<unsigned long> pid = linux_files::parse_decimal(entry->path().filename().string());
    if (!pid) continue;
    const std::optional<std::string> stat = linux_files::read_text(entry->path() / "stat");
    if (!stat) continue;
    if (const std::optional<long> parent = parent_in_stat(*stat))
      children.emplace(*parent, static_cast<long>(*pid));
  }
  // The root belongs to its tree even when the walk did not list it.
  std::set<long> tree{root};
  std::vector<long> pending{root};
  while (!pending.empty()) {
    const long parent = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto child = first; child != last; ++child) {
      // Only a newly added process is queued, so the loop ends even if ids reused during the walk
      // made the pairs circular.
      if (tree.insert(child->second).second) pending.push_back(child->second);
    }
  }
  return tree;
}

}  // namespace okaylight
