#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "camera.hpp"
#include "platform/linux/linux_camera.hpp"
#include "probe_fixture.hpp"

namespace okaylight {
namespace {

using probe_testing::FixtureTree;

// A camera model that answers from a script and records the device reads.
class ScriptedCameras final : public CameraSystem {
 public:
  std::optional<std::uint32_t> size;
  bool list_readable = true;
  std::vector<CameraObjectId> list;  // what a list read delivers now
  std::map<CameraObjectId, std::optional<std::uint32_t>> running;
  std::vector<CameraObjectId> reads;

  std::optional<std::uint32_t> device_list_size() override { return size; }
  bool read_device_list(std::span<CameraObjectId> devices) override {
    if (!list_readable) return false;
    for (std::size_t i = 0; i < list.size() && i < devices.size(); ++i) devices[i] = list[i];
    return true;
  }
  std::optional<std::uint32_t> running_somewhere(CameraObjectId device) override {
    reads.push_back(device);
    const auto found = running.find(device);
    return found == running.end() ? std::nullopt : found->second;  // object 0 is never found
  }
};

struct ProbeCase {
  const char* name;
  std::optional<std::uint32_t> size;
  bool list_readable;
  std::vector<CameraObjectId> list;
  std::map<CameraObjectId, std::optional<std::uint32_t>> running;
  bool in_use;
  std::vector<CameraObjectId> reads;
};

TEST(CameraProbe, AnswersFromTheDeviceList) {
  const std::vector<ProbeCase> cases = {
      {"size query fails", std::nullopt, true, {7}, {{7, 1}}, false, {}},
      {"no camera", 0, true, {}, {}, false, {}},
      {"size below one entry", 3, true, {7}, {{7, 1}}, false, {}},
      {"list read fails", 8, false, {7, 9}, {{7, 1}}, false, {}},
      {"first of two running, second never read", 8, true, {7, 9}, {{7, 1}, {9, 1}}, true, {7}},
      {"first read fails, second running", 8, true, {7, 9}, {{7, std::nullopt}, {9, 1}}, true, {7, 9}},
      {"any non-zero value is running", 4, true, {7}, {{7, 0x80000000u}}, true, {7}},
      {"none running", 8, true, {7, 9}, {{7, 0}, {9, 0}}, false, {7, 9}},
      {"device vanished after the size query", 8, true, {7}, {{7, 0}}, false, {7, 0}},
      {"size rounds down to whole entries", 11, true, {7, 9, 11}, {{7, 0}, {9, 0}, {11, 1}}, false, {7, 9}},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCameras cameras;
    cameras.size = c.size;
    cameras.list_readable = c.list_readable;
    cameras.list = c.list;
    cameras.running = c.running;
    EXPECT_EQ(any_camera_in_use(cameras), c.in_use);
    EXPECT_EQ(cameras.reads, c.reads);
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
  tree.write("udev/c81:2", "S:v4l/by-id/usb-cam-video-index1\nE:ID_V4L_CAPABILITIES=:capture:\nE:ID_V4L_VERSION=2\n");
  tree.write("udev/c81:3", "E:ID_V4L_CAPABILITIES=:video_output:\n");
  tree.folder("dev");
}

CameraRoots roots_of(const FixtureTree& tree) {
  return {tree / "sys", tree / "dev", tree / "proc", tree / "udev"};
}

TEST(LinuxCameras, ListsCaptureNodesOnly) {
  FixtureTree tree;
  write_video_nodes(tree);
  LinuxCameraSystem cameras(roots_of(tree));

  ASSERT_EQ(cameras.device_list_size(), std::optional<std::uint32_t>(8));
  std::vector<CameraObjectId> devices(2, 0);
  ASSERT_TRUE(cameras.read_device_list(devices));
  EXPECT_EQ(devices, (std::vector<CameraObjectId>{1, 3}));  // video0 and video2
}

TEST(LinuxCameras, NoVideoClassIsNoCamera) {
  FixtureTree tree;
  tree.folder("sys/class");
  LinuxCameraSystem cameras(roots_of(tree));
  EXPECT_EQ(cameras.device_list_size(), std::optional<std::uint32_t>(0));
  EXPECT_FALSE(any_camera_in_use(cameras));
}

TEST(LinuxCameras, RunningWhenSomeProcessHoldsTheNode) {
  FixtureTree tree;
  write_video_nodes(tree);
  const std::filesystem::path dev = std::filesystem::canonical(tree / "dev");
  // Processes the scan must pass over: one without descriptors, one whose
  // descriptor folder is unreadable, a non-process entry; then the holder.
  tree.folder("proc/17");
  tree.write("proc/18/fd", "not a folder");
  tree.link("proc/self", "19");
  tree.link("proc/19/fd/0", "/dev/null");
  tree.link("proc/19/fd/5", dev / "video1");
  tree.link("proc/20/fd/3", "socket:[4242]");
  tree.link("proc/20/fd/9", dev / "video2");
  LinuxCameraSystem cameras(roots_of(tree));

  EXPECT_EQ(cameras.running_somewhere(3), std::optional<std::uint32_t>(1));  // video2
  EXPECT_EQ(cameras.running_somewhere(1), std::optional<std::uint32_t>(0));  // video0
  EXPECT_EQ(cameras.running_somewhere(0), std::nullopt);
  EXPECT_EQ(cameras.running_somewhere(6), std::nullopt);  // video5 was never there
  EXPECT_TRUE(any_camera_in_use(cameras));
}

TEST(LinuxCameras, AMetadataNodeHeldOpenIsNoCameraInUse) {
  FixtureTree tree;
  write_video_nodes(tree);
  tree.link("proc/19/fd/5", std::filesystem::canonical(tree / "dev") / "video1");
  LinuxCameraSystem cameras(roots_of(tree));
  EXPECT_FALSE(any_camera_in_use(cameras));
}

TEST(LinuxCameras, SeesADescriptorThisProcessHoldsOpen) {
  FixtureTree tree;
  write_video_nodes(tree);
  tree.write("dev/video0", "");
  LinuxCameraSystem cameras({tree / "sys", tree / "dev", "/proc", tree / "udev"});
  EXPECT_FALSE(any_camera_in_use(cameras));

  const int fd = open((tree / "dev/video0").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(any_camera_in_use(cameras));
  close(fd);
  EXPECT_FALSE(any_camera_in_use(cameras));
}

TEST(LinuxCameras, UnpluggedBetweenListingAndReading) {
  FixtureTree tree;
  write_video_nodes(tree);
  LinuxCameraSystem cameras(roots_of(tree));
  std::filesystem::remove_all(tree / "sys/class/video4linux/video2");
  EXPECT_EQ(cameras.running_somewhere(3), std::nullopt);
}

}  // namespace
}  // namespace okaylight
