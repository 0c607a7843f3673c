#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "camera/camera.hpp"
#include "camera/linux/capture_nodes.hpp"
#include "probe_fixture.hpp"

namespace okaylight {
namespace {

using probe_testing::FixtureTree;

// Capture nodes as a script gives them.
class FakeCaptureNodes final : public CaptureNodes {
 public:
  std::vector<CaptureNode> nodes;
  std::vector<CaptureNode> list() override { return nodes; }
};

TEST(CameraProbe, InUseWhenAnyCaptureNodeIsHeldOpen) {
  struct Case {
    const char* name;
    std::vector<CaptureNode> nodes;
    bool in_use;
  };
  const std::vector<Case> cases = {
      {"no camera", {}, false},
      {"one idle", {{"video0", false}}, false},
      {"one held open", {{"video0", true}}, true},
      {"second of two held open", {{"video0", false}, {"video2", true}}, true},
      {"none of several", {{"video0", false}, {"video2", false}, {"video4", false}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCaptureNodes nodes;
    nodes.nodes = c.nodes;
    EXPECT_EQ(any_camera_in_use(nodes), c.in_use);
  }
}

TEST(LinuxCameras, TellsCaptureNodesFromTheirRecords) {
  struct Case {
    const char* name;
    V4l2NodeRecord record;
    bool capture;
  };
  const std::vector<Case> cases = {
      {"udev says capture", {":capture:", "1"}, true},
      {"udev says capture among others", {":capture:video_m2m:", "0"}, true},
      {"udev says output", {":video_output:", "0"}, false},
      {"udev gives no capabilities text", {"", "0"}, false},
      {"no udev record, first node", {std::nullopt, "0"}, true},
      {"no udev record, metadata node", {std::nullopt, "1"}, false},
      {"no record at all", {std::nullopt, std::nullopt}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_capture_node(c.record), c.capture);
  }
}

TEST(LinuxCameras, OnlyVideoNodesAreCameras) {
  const std::vector<std::pair<std::string, std::optional<unsigned long>>> cases = {
      {"video0", 0},
      {"video12", 12},
      {"video", std::nullopt},
      {"vbi0", std::nullopt},
      {"radio0", std::nullopt},
      {"v4l-subdev0", std::nullopt},
      {"video-1", std::nullopt},
      {"video1a", std::nullopt},
  };
  for (const auto& [name, number] : cases) {
    EXPECT_EQ(video_node_number(name), number) << name;
  }
}

// A /sys with four video nodes: video0 a camera's capture node, video1 its
// metadata node, video2 a capture node known from udev's record though not
// first of its device, video3 an output node; and a vbi node.
void write_video_nodes(const FixtureTree& tree) {
  const auto node = [&tree](const std::string& name, const std::string& dev, const std::string& index) {
    const std::string dir = "sys/class/video4linux/" + name + "/";
    tree.write(dir + "dev", dev + "\n");
    tree.write(dir + "index", index + "\n");
    tree.write(dir + "uevent", "MAJOR=81\nMINOR=" + dev.substr(3) + "\nDEVNAME=" + name + "\n");
  };
  node("video0", "81:0", "0");
  node("video1", "81:1", "1");
  node("video2", "81:2", "1");
  node("video3", "81:3", "0");
  node("vbi0", "81:4", "0");
  tree.write("udev/c81:2",
             "S:v4l/by-id/usb-cam-video-index1\nE:ID_V4L_CAPABILITIES=:capture:\nE:ID_V4L_VERSION=2\n");
  tree.write("udev/c81:3", "E:ID_V4L_CAPABILITIES=:video_output:\n");
  tree.folder("dev");
}

CameraRoots roots_of(const FixtureTree& tree) {
  return {tree / "sys", tree / "dev", tree / "proc", tree / "udev"};
}

using Listed = std::vector<std::pair<std::string, bool>>;

// Each listed node's name and whether it is held open.
Listed listed(CaptureNodes& nodes) {
  Listed names;
  for (const CaptureNode& node : nodes.list()) names.emplace_back(node.name, node.held_open);
  return names;
}

TEST(LinuxCameras, ListsCaptureNodesOnly) {
  FixtureTree tree;
  write_video_nodes(tree);
  LinuxCaptureNodes nodes(roots_of(tree));
  EXPECT_EQ(listed(nodes), (Listed{{"video0", false}, {"video2", false}}));
}

TEST(LinuxCameras, NoVideoClassIsNoCamera) {
  FixtureTree tree;
  tree.folder("sys/class");
  LinuxCaptureNodes nodes(roots_of(tree));
  EXPECT_EQ(listed(nodes), Listed{});
  EXPECT_FALSE(any_camera_in_use(nodes));
}

TEST(LinuxCameras, HeldOpenWhenSomeProcessHoldsTheNode) {
  FixtureTree tree;
  write_video_nodes(tree);
  const std::filesystem::path dev = std::filesystem::canonical(tree / "dev");
  // Processes the scan must pass over: one without descriptors, one whose
  // descriptor folder is unreadable, a non-process entry; then the holders,
  // one of them holding the same node twice.
  tree.folder("proc/17");
  tree.write("proc/18/fd", "not a folder");
  tree.link("proc/self", "19");
  tree.link("proc/19/fd/0", "/dev/null");
  tree.link("proc/19/fd/5", dev / "video1");
  tree.link("proc/20/fd/3", "socket:[4242]");
  tree.link("proc/20/fd/9", dev / "video2");
  tree.link("proc/20/fd/10", dev / "video2");
  LinuxCaptureNodes nodes(roots_of(tree));

  EXPECT_EQ(listed(nodes), (Listed{{"video0", false}, {"video2", true}}));
  EXPECT_TRUE(any_camera_in_use(nodes));
}

TEST(LinuxCameras, AMetadataNodeHeldOpenIsNoCameraInUse) {
  FixtureTree tree;
  write_video_nodes(tree);
  tree.link("proc/19/fd/5", std::filesystem::canonical(tree / "dev") / "video1");
  LinuxCaptureNodes nodes(roots_of(tree));
  EXPECT_FALSE(any_camera_in_use(nodes));
}

TEST(LinuxCameras, SeesADescriptorThisProcessHoldsOpen) {
  FixtureTree tree;
  write_video_nodes(tree);
  tree.write("dev/video0", "");
  LinuxCaptureNodes nodes({tree / "sys", tree / "dev", "/proc", tree / "udev"});
  EXPECT_FALSE(any_camera_in_use(nodes));

  const int fd = open((tree / "dev/video0").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(any_camera_in_use(nodes));
  close(fd);
  EXPECT_FALSE(any_camera_in_use(nodes));
}

}  // namespace
}  // namespace okaylight
