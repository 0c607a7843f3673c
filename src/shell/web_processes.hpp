#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

namespace okaylight {

// WebKit's helper processes that `parent` started (its web, network and
// GPU processes), as `proc` shows them now: the direct children whose
// command name begins with "WebKit", zombies left out. Programs opened for
// the user are children too and never among them.
std::vector<long> web_processes(const std::filesystem::path& proc, long parent);

// WebKit's helpers end by themselves only once their connection to this
// process closes, that is after it has exited, so for a moment they would
// outlive it. Called last, once the shell is torn down and the settings are
// written: asks them to end, waits up to `grace` and reaps them, then kills
// any still running.
void end_web_processes(std::chrono::milliseconds grace);

}  // namespace okaylight
