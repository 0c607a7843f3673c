/*
 * Finds the video nodes that film and tells which of them another program has open, from sysfs,
 * udev's records and /proc. The entries of class/video4linux are filtered by name and record, then
 * sorted. Each device file is mapped to its place in the result, and one walk over the processes'
 * descriptors marks the entries through that map.
 */
#include "camera/linux/capture_nodes.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "base/linux_files.hpp"
#include "camera/linux/process_tree.hpp"

namespace okaylight {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNodePrefix = "video";

// Marks the nodes whose device file a process outside `own` holds open,
// naming the first holder found. Processes come and go during the walk and
// other users' descriptors are unreadable: whatever cannot be read is
// passed over. The walk ends once every node is found open.
void mark_held_open(const fs::path& proc, const std::set<long>& own,
                    std::map<fs::path, CaptureNode*>& by_device_file) {
  // Counts the map's entries still to be found, so both loops can stop early.
  std::size_t unmarked = by_device_file.size();
  std::error_code error;
  for (fs::directory_iterator process(proc, error), end; !error && unmarked > 0 && process != end;
       process.increment(error)) {
    const std::optional<unsigned long> pid = linux_files::parse_decimal(process->path().filename().string());
    if (!pid || own.contains(static_cast<long>(*pid))) continue;
    // An error of its own keeps an unreadable or vanished process from ending the outer walk.
    std::error_code fd_error;
    for (fs::directory_iterator fd(process->path() / "fd", fd_error); !fd_error && unmarked > 0 && fd != end;
         fd.increment(fd_error)) {
      std::error_code link_error;
      const fs::path target = fs::read_symlink(fd->path(), link_error);
      if (link_error) continue;
      const auto found = by_device_file.find(target);
      if (found == by_device_file.end() || found->second->held_open) continue;
      found->second->held_open = true;
      // The process may be gone by now; the node then stays held open with an empty name.
      found->second->held_by = linux_files::read_text(process->path() / "comm").value_or("");
      --unmarked;
    }
  }
}

}  // namespace

bool is_capture_node(const V4l2NodeRecord& record) {
  // Capabilities settle it alone: where they lack the word, index 0 does not help. A node with
  // neither record counts as filming.
  if (record.capabilities) return record.capabilities->find(":capture:") != std::string::npos;
  return !record.index || *record.index == "0";
}

std::optional<unsigned long> video_node_number(std::string_view name) {
  // video10 gives 10, while a bare video has no digits left to parse.
  if (name.size() <= kNodePrefix.size() || !name.starts_with(kNodePrefix)) return std::nullopt;
  return linux_files::parse_decimal(name.substr(kNodePrefix.size()));
}

LinuxCaptureNodes::LinuxCaptureNodes(CameraRoots roots, long self) : roots_(std::move(roots)), self_(self) {}

std::vector<CaptureNode> LinuxCaptureNodes::list() {
  std::vector<std::pair<unsigned long, fs::path>> found;
  std::error_code error;
  for (fs::directory_iterator entry(roots_.sys / "class" / "video4linux", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::optional<unsigned long> number = video_node_number(entry->path().filename().string());
    if (number && is_capture_node(record_of(entry->path()))) found.emplace_back(*number, entry->path());
  }
  // Sorts by number, so video2 comes before video10, which an order by name would reverse.
  std::sort(found.begin(), found.end());

  std::vector<CaptureNode> nodes;
  nodes.reserve(found.size());
  for (const auto& [number, node] : found) nodes.push_back({node.filename().string(), false, {}});

  // Descriptor links in /proc show resolved paths, so the map's keys have to start from the
  // resolved root to match.
  const fs::path dev_root = fs::weakly_canonical(roots_.dev, error);
  if (error) return nodes;  // no device files to find open
  std::map<fs::path, CaptureNode*> by_device_file;
  // The map points into nodes, which must not grow or be reordered from here on.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The node's name under /dev as the kernel gives it, normally videoN.
    const std::string dev_name =
        linux_files::line_value(linux_files::read_text(found[i].second / "uevent").value_or(""), "DEVNAME")
            .value_or(nodes[i].name);
    by_device_file.emplace(dev_root / dev_name, &nodes[i]);
  }
  mark_held_open(roots_.proc, process_tree(roots_.proc, self_), by_device_file);
  return nodes;
}

V4l2NodeRecord LinuxCaptureNodes::record_of(const fs::path& node) const {
  V4l2NodeRecord record;
  // The dev text names the udev record: 81:0 leads to c81:0.
  if (const std::optional<std::string> numbers = linux_files::read_text(node / "dev")) {
    if (const std::optional<std::string> udev = linux_files::read_text(roots_.udev_data / ("c" + *numbers))) {
      record.capabilities = linux_files::line_value(*udev, "E:ID_V4L_CAPABILITIES");
    }
  }
  record.index = linux_files::read_text(node / "index");
  return record;
}

}  // namespace okaylight
