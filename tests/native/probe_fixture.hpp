#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <glib.h>

namespace okaylight::probe_testing {

// A folder of fixture files (a fake /sys, /proc, /dev, config home...),
// removed with everything in it at the end of the test.
class FixtureTree {
 public:
  FixtureTree() {
    gchar* made = g_dir_make_tmp("okaylight-probe-XXXXXX", nullptr);
    root_ = made ? std::filesystem::path(made) : std::filesystem::path();
    g_free(made);
  }
  ~FixtureTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FixtureTree(const FixtureTree&) = delete;
  FixtureTree& operator=(const FixtureTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }

  // Writes `content` to `relative`, making its folders.
  void write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

  void folder(const std::string& relative) const { std::filesystem::create_directories(root_ / relative); }

  // A symbolic link at `relative` to `target` (which need not exist).
  void link(const std::string& relative, const std::filesystem::path& target) const {
    const std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_symlink(target, file);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace okaylight::probe_testing
