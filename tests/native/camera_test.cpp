/*
 * Checks how a camera is found to be in use by another program, along two paths. One lists the
 * video capture nodes and searches the descriptors in /proc for a process holding one; the other
 * reads a PipeWire graph and follows running links from camera nodes to their consumers. Both must
 * pass over this program's own process tree, so the helpers that read that tree are tested here as
 * well. The tests work mostly on made-up folders laid out like /sys, /dev, /proc and udev's
 * records, with one going to the real /proc.
 */
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/linux_files.hpp"
#include "base/process_tree.hpp"
#include "camera/camera.hpp"
#include "camera/camera_graph.hpp"
#include "camera/linux/capture_nodes.hpp"
#include "probe_fixture.hpp"

namespace okaylight {
namespace {

using probe_testing::FixtureTree;

// Capture nodes as a script gives them.
class FakeCaptureNodes final : public CaptureNodes {
 public:
  // Set by the test before camera_use asks for the list.
  std::vector<CaptureNode> nodes;
  std::vector<CaptureNode> list() override { return nodes; }
};

TEST(CameraProbe, InUseWhenAnyCaptureNodeIsHeldOpen) {
  struct Case {
    const char* name;
    std::vector<CaptureNode> nodes;
    // A held node whose holder could not be read still counts as in use, with an empty name. The
    // holder says who, not whether.
    CameraUse use;
  };
  const std::vector<Case> cases = {
      {"no camera", {}, {}},
      {"one idle", {{"video0", false, ""}}, {}},
      {"one held open", {{"video0", true, "cheese"}}, {true, "cheese"}},
      {"holder unreadable", {{"video0", true, ""}}, {true, ""}},
      {"second of two held open", {{"video0", false, ""}, {"video2", true, "obs"}}, {true, "obs"}},
      {"none of several", {{"video0", false, ""}, {"video2", false, ""}, {"video4", false, ""}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCaptureNodes nodes;
    nodes.nodes = c.nodes;
    // With several nodes a held one decides wherever it stands: an idle video0 must not end the
    // search before video2 is seen.
    const CameraUse use = camera_use(nodes);
    EXPECT_EQ(use.in_use, c.use.in_use);
    EXPECT_EQ(use.holder, c.use.holder);
  }
}

// A PipeWire graph: camera 40 and a microphone 41 made by the daemon's
// session manager (client 1); consumer nodes 50.. and their clients 2..;
// the portal's process is 700, this program's tree 100 and 101.
constexpr std::uint32_t kCamera = 40, kMicrophone = 41;
// The process ids given to camera_use_in as this program's own; streams to clients among them do
// not count.
const std::set<long> kOwnPids = {100, 101};

// The two process ids can differ: a stream through the portal has the portal's 700 on its socket
// and the real program's id in process_id. With 700 and 101 the client is ours, with 700 and 300
// it is another's.
GraphClient client(std::uint32_t id, std::optional<long> socket_pid, std::optional<long> process_id,
                   std::string application = "", std::string binary = "", std::string sandboxed_app = "") {
  return {id, socket_pid, process_id, std::move(application), std::move(binary), std::move(sandboxed_app)};
}

// Every graph gets the camera, the microphone and the session manager's client first, so a row
// lists only its own consumers, links and clients.
CameraGraph graph_with(std::vector<GraphNode> consumers, std::vector<GraphLink> links,
                       std::vector<GraphClient> clients) {
  CameraGraph graph;
  graph.nodes = {{kCamera, "Video/Source", "", 1}, {kMicrophone, "Audio/Source", "", 1}};
  graph.nodes.insert(graph.nodes.end(), consumers.begin(), consumers.end());
  graph.links = std::move(links);
  graph.clients = {client(1, 20, 20, "WirePlumber", "wireplumber")};
  graph.clients.insert(graph.clients.end(), clients.begin(), clients.end());
  return graph;
}

// With no application name on the node, the holder's name has to come from the client that owns
// it.
GraphNode consumer(std::uint32_t id, std::uint32_t client_id, std::string application = "") {
  return {id, "Stream/Input/Video", std::move(application), client_id};
}

TEST(CameraGraph, InUseWhenACameraStreamsToAnotherProgram) {
  struct Case {
    const char* name;
    // A link is its source node, its consumer node and whether it is running. A link that is not
    // running is no use of the camera, even with both ends present.
    CameraGraph graph;
    CameraUse use;
  };
  const std::vector<Case> cases = {
      {"no links", graph_with({}, {}, {}), {}},
      {"another program streams, named on its node",
       graph_with({consumer(50, 2, "Cheese")}, {{kCamera, 50, true}},
                  {client(2, 300, 300, "cheese-client", "cheese")}),
       {true, "Cheese"}},
      {"named by its client",
       graph_with({consumer(50, 2)}, {{kCamera, 50, true}},
                  {client(2, 300, 300, "GStreamer", "gst-launch-1.0")}),
       {true, "GStreamer"}},
      {"named by its program file",
       graph_with({consumer(50, 2)}, {{kCamera, 50, true}},
                  {client(2, 300, std::nullopt, "", "gst-launch-1.0")}),
       {true, "gst-launch-1.0"}},
      {"a consumer this client cannot see", graph_with({}, {{kCamera, 77, true}}, {}), {true, ""}},
      {"a link not yet or no longer running",
       graph_with({consumer(50, 2)}, {{kCamera, 50, false}}, {client(2, 300, 300, "Cheese")}),
       {}},
      {"our web process, connected itself",
       graph_with({consumer(50, 2)}, {{kCamera, 50, true}}, {client(2, 101, 101, "okaylight")}),
       {}},
      {"our web process through the camera portal",
       graph_with({consumer(50, 2)}, {{kCamera, 50, true}}, {client(2, 700, 101, "okaylight")}),
       {}},
      {"another program through the camera portal",
       graph_with({consumer(50, 2)}, {{kCamera, 50, true}}, {client(2, 700, 300, "Zoom")}),
       {true, "Zoom"}},
      {"a sandboxed program whose own process id is one of ours",
       graph_with({consumer(50, 2)}, {{kCamera, 50, true}},
                  {client(2, 700, 101, "Chat", "chat", "org.example.Chat")}),
       {true, "Chat"}},
      {"ours and another's on the same camera",
       graph_with({consumer(50, 2), consumer(51, 3)}, {{kCamera, 50, true}, {kCamera, 51, true}},
                  {client(2, 101, 101, "okaylight"), client(3, 300, 300, "Cheese")}),
       {true, "Cheese"}},
      {"a microphone in use is no camera",
       graph_with({consumer(50, 2)}, {{kMicrophone, 50, true}}, {client(2, 300, 300, "Recorder")}),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is sought on the consumer node, then as the client's application, then as its
    // program file, and is empty if the consumer is not in the graph, as with node 77. A sandboxed
    // client is another program even when its process id is 101, since a sandbox can number its
    // processes for itself. A consumer of ours is skipped without ending the search.
    const CameraUse use = camera_use_in(c.graph, kOwnPids);
    EXPECT_EQ(use.in_use, c.use.in_use);
    EXPECT_EQ(use.holder, c.use.holder);
  }
}

TEST(CameraGraph, CountsCameraNodesOnly) {
  CameraGraph graph = graph_with({consumer(50, 2)}, {}, {});
  // The microphone and the consumer stream are in the graph too but are not counted.
  EXPECT_EQ(camera_count(graph), 1);
  graph.nodes.push_back({60, "Video/Source", "", 1});
  // A sink takes video in and is no camera, so two new nodes raise the count by one.
  graph.nodes.push_back({61, "Video/Sink", "", 1});
  EXPECT_EQ(camera_count(graph), 2);
  EXPECT_EQ(camera_count(CameraGraph{}), 0);
}

TEST(LinuxFiles, AFileThatFailsToReadAfterOpeningIsAbsent) {
  // A directory opens and then fails to read (EISDIR), as a /proc file of a
  // process that has just ended fails with ESRCH.
  EXPECT_EQ(linux_files::read_text(OKAYLIGHT_TEST_FIXTURES), std::nullopt);
  // This one fails at opening and gives the same answer as a failed read, so a caller has one case
  // to handle.
  EXPECT_EQ(linux_files::read_text("/nonexistent/okaylight"), std::nullopt);
}

TEST(ProcessTree, ReadsTheParentAfterTheCommandName) {
  // A command name may itself hold spaces and brackets, so the parent is looked for after the last
  // closing bracket: in "77 (a) (b) S 9 77" that leaves "S 9 77", and the field after the state is
  // 9. A missing bracket, a missing field or a negative number gives no parent.
  const std::vector<std::pair<std::string, std::optional<long>>> cases = {
      {"1234 (okaylight) S 1 1234 1234 0 -1", 1},
      {"1300 (WebKitWebProces) S 1234 1234 0", 1234},
      {"77 (a) (b) S 9 77", 9},
      {"78 (two words) R 12 78", 12},
      {"79 (no parent", std::nullopt},
      {"80 (x) S", std::nullopt},
      {"81 (x) S -1 81", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [stat, parent] : cases) {
    EXPECT_EQ(parent_in_stat(stat), parent) << stat;
  }
}

// A /proc with this program (19), its web process (30) and that one's
// child (31); another program (20) and its child (21); an entry whose
// stat is unreadable.
void write_processes(const FixtureTree& tree) {
  // Writes the two files the code reads about a process; for 30 the stat begins "30
  // (WebKitWebProcess) S 19", which makes 19 its parent.
  const auto process = [&tree](long pid, long parent, const std::string& name) {
    const std::string dir = "proc/" + std::to_string(pid) + "/";
    tree.write(dir + "stat",
               std::to_string(pid) + " (" + name + ") S " + std::to_string(parent) + " 1 1 0\n");
    tree.write(dir + "comm", name + "\n");
  };
  process(1, 0, "init");
  process(19, 1, "okaylight");
  process(30, 19, "WebKitWebProcess");
  process(31, 30, "bwrap");
  process(20, 1, "cheese");
  process(21, 20, "cheese helper");
  // A folder without a stat file, as the entry whose parent cannot be learned.
  tree.folder("proc/22");
}

TEST(ProcessTree, IsTheRootAndItsDescendants) {
  FixtureTree tree;
  write_processes(tree);
  EXPECT_EQ(process_tree(tree / "proc", 19), (std::set<long>{19, 30, 31}));
  // The root belongs to its tree even when it has no entry, or when /proc itself is missing as in
  // the next line, so this program's own id is not lost.
  EXPECT_EQ(process_tree(tree / "proc", 99), (std::set<long>{99}));
  EXPECT_EQ(process_tree(tree / "nowhere", 19), (std::set<long>{19}));
  // The same asked of one process, walking up its parents.
  for (const long ours : {19L, 30L, 31L}) EXPECT_TRUE(in_process_tree(tree / "proc", ours, 19)) << ours;
  // Process 1 is an ancestor of 19, not a descendant. 22 has no readable parent and 99 no entry,
  // so their walk ends without reaching 19.
  for (const long other : {1L, 20L, 21L, 22L, 99L})
    EXPECT_FALSE(in_process_tree(tree / "proc", other, 19)) << other;
}

TEST(LinuxCameras, TellsCaptureNodesFromTheirRecords) {
  struct Case {
    const char* name;
    // The capabilities text from udev, then the node's index on its device. If udev has a record
    // it decides, even when the text is empty and the index is 0. Without one the index decides, 0
    // being taken as the capture node, and with neither the node is taken for a camera.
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
    // Everything after "video" must be digits, with at least one: "video1a" and "video-1" are
    // turned down whole, not read as far as they go.
    EXPECT_EQ(video_node_number(name), number) << name;
  }
}

// A /sys with four video nodes: video0 a camera's capture node, video1 its
// metadata node, video2 a capture node known from udev's record though not
// first of its device, video3 an output node; and a vbi node.
void write_video_nodes(const FixtureTree& tree) {
  // The part of dev after "81:" is the minor number, so "81:2" gives MINOR=2. The substr(3) relies
  // on the major number having two digits.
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
  // udev's records are named by device type and number, here "c" and the node's dev text. video0
  // and video1 get none, so their index has to decide.
  tree.write("udev/c81:2",
             "S:v4l/by-id/usb-cam-video-index1\nE:ID_V4L_CAPABILITIES=:capture:\nE:ID_V4L_VERSION=2\n");
  tree.write("udev/c81:3", "E:ID_V4L_CAPABILITIES=:video_output:\n");
  // The folder must exist for the tests that resolve its path, though it holds no nodes yet.
  tree.folder("dev");
}

// The order is sys, dev, proc, udev; all are paths, so a swap would compile.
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
  // video0 is in by its index and video2 by udev's word against its index. video3 is out by udev's
  // word though its index is 0.
  EXPECT_EQ(listed(nodes), (Listed{{"video0", false}, {"video2", false}}));
}

TEST(LinuxCameras, NoVideoClassIsNoCamera) {
  FixtureTree tree;
  // The class folder exists but has no video4linux in it, and the listing must come out empty, not
  // fail.
  tree.folder("sys/class");
  LinuxCaptureNodes nodes(roots_of(tree));
  EXPECT_EQ(listed(nodes), Listed{});
  EXPECT_FALSE(camera_use(nodes).in_use);
}

TEST(LinuxCameras, HeldOpenWhenAnotherProgramHoldsTheNode) {
  FixtureTree tree;
  write_video_nodes(tree);
  write_processes(tree);
  // Links in /proc name the resolved path, so the made-up links do too, in case the temporary
  // folder is itself reached through a symbolic link.
  const std::filesystem::path dev = std::filesystem::canonical(tree / "dev");
  // Processes the scan must pass over: one without descriptors, one whose
  // descriptor folder is unreadable, a non-process entry, this program's
  // web process still holding video0; then another program holding the
  // same node twice.
  tree.folder("proc/17");
  tree.write("proc/18/fd", "not a folder");
  tree.link("proc/self", "19");
  tree.link("proc/19/fd/0", "/dev/null");
  tree.link("proc/19/fd/5", dev / "video1");
  tree.link("proc/31/fd/7", dev / "video0");
  tree.link("proc/20/fd/3", "socket:[4242]");
  tree.link("proc/20/fd/9", dev / "video2");
  tree.link("proc/20/fd/10", dev / "video2");
  // With 19 as the root, its descendant 31 is passed over as well, so video0 counts as free though
  // 31 holds it.
  LinuxCaptureNodes nodes(roots_of(tree), 19);

  EXPECT_EQ(listed(nodes), (Listed{{"video0", false}, {"video2", true}}));
  const CameraUse use = camera_use(nodes);
  EXPECT_TRUE(use.in_use);
  // The name comes from the comm file of process 20, without the newline written there.
  EXPECT_EQ(use.holder, "cheese");
}

TEST(LinuxCameras, AMetadataNodeHeldOpenIsNoCameraInUse) {
  FixtureTree tree;
  write_video_nodes(tree);
  // video1 is not among the listed nodes, so who holds it makes no difference.
  tree.link("proc/19/fd/5", std::filesystem::canonical(tree / "dev") / "video1");
  LinuxCaptureNodes nodes(roots_of(tree));
  EXPECT_FALSE(camera_use(nodes).in_use);
}

// The real /proc: a descriptor this test holds counts for another program
// (a tree rooted at a process that does not exist), never for its own.
TEST(LinuxCameras, ReadsDescriptorsInTheRealProcButPassesOverItsOwn) {
  FixtureTree tree;
  write_video_nodes(tree);
  // A plain file is enough here: the search goes by the path a descriptor points to.
  tree.write("dev/video0", "");
  const CameraRoots roots{tree / "sys", tree / "dev", "/proc", tree / "udev"};
  // Above the highest process id Linux gives out, so no running process can belong to this tree.
  constexpr long kNoSuchProcess = 0x7fffffff;
  LinuxCaptureNodes as_another(roots, kNoSuchProcess);
  LinuxCaptureNodes as_itself(roots, getpid());
  // Establishes that nothing holds the file before the test opens it.
  EXPECT_FALSE(camera_use(as_another).in_use);

  const int fd = open((tree / "dev/video0").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const CameraUse use = camera_use(as_another);
  EXPECT_TRUE(use.in_use);
  // The expected name is read from this process, so the test does not depend on what its program
  // is called.
  EXPECT_EQ(use.holder, linux_files::read_text("/proc/self/comm").value_or("?"));
  EXPECT_FALSE(camera_use(as_itself).in_use);
  close(fd);
  // The same object answers differently after the close, so it must scan anew at each call and
  // keep no earlier result.
  EXPECT_FALSE(camera_use(as_another).in_use);
}

}  // namespace
}  // namespace okaylight
