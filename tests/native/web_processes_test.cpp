#include "shell/web_processes.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "probe_fixture.hpp"

namespace okaylight {
namespace {

using probe_testing::FixtureTree;

void process(const FixtureTree& tree, long pid, long parent, const std::string& name, char state = 'S') {
  tree.write("proc/" + std::to_string(pid) + "/stat",
             std::to_string(pid) + " (" + name + ") " + state + " " + std::to_string(parent) + " 1 1 0\n");
}

// What the program ends at its exit: WebKit's helpers it started, never a
// program it opened for the user, another program's helpers, a helper's own
// child or a helper that has already ended.
TEST(WebProcesses, AreTheProgramsOwnRunningWebKitHelpers) {
  FixtureTree tree;
  process(tree, 19, 1, "okaylight");
  process(tree, 30, 19, "WebKitWebProces");
  process(tree, 31, 19, "WebKitNetworkPr");
  process(tree, 32, 19, "WebKitWebProces", 'Z');
  process(tree, 33, 19, "firefox-esr");
  process(tree, 34, 19, "xdg-open");
  process(tree, 35, 30, "WebKitGPUProces");
  process(tree, 40, 1, "epiphany");
  process(tree, 41, 40, "WebKitWebProces");
  process(tree, 42, 19, "name (WebKit) with parentheses");
  tree.folder("proc/43");
  EXPECT_EQ(web_processes(tree / "proc", 19), (std::vector<long>{30, 31}));
  EXPECT_EQ(web_processes(tree / "proc", 40), (std::vector<long>{41}));
  EXPECT_TRUE(web_processes(tree / "nowhere", 19).empty());
}

}  // namespace
}  // namespace okaylight
