#include "shell/web_processes.hpp"

#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "base/linux_files.hpp"
#include "base/process_tree.hpp"

namespace okaylight {

namespace fs = std::filesystem;

namespace {

// How often the end looks whether the helpers are gone.
constexpr std::chrono::milliseconds kPollInterval{10};

// The command name and state of a /proc/PID/stat line: "PID (NAME) S …".
struct StatHead {
  std::string_view name;
  char state;
};

std::optional<StatHead> stat_head(std::string_view stat) {
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
      close + 2 >= stat.size())
    return std::nullopt;
  return StatHead{stat.substr(open + 1, close - open - 1), stat[close + 2]};
}

// Reaps `pid` if it has ended; true once it is no child of ours running.
bool ended(long pid) {
  int status = 0;
  const pid_t reaped = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  // -1: no child of ours any more (another waiter reaped it).
  return reaped != 0;
}

}  // namespace

std::vector<long> web_processes(const fs::path& proc, long parent) {
  std::vector<long> found;
  std::error_code error;
  for (fs::directory_iterator entry(proc, error), end; !error && entry != end; entry.increment(error)) {
    const std::optional<unsigned long> pid = linux_files::parse_decimal(entry->path().filename().string());
    if (!pid) continue;
    const std::optional<std::string> stat = linux_files::read_text(entry->path() / "stat");
    if (!stat || parent_in_stat(*stat) != parent) continue;
    const std::optional<StatHead> head = stat_head(*stat);
    if (head && head->state != 'Z' && head->name.starts_with("WebKit"))
      found.push_back(static_cast<long>(*pid));
  }
  std::sort(found.begin(), found.end());
  return found;
}

void end_web_processes(std::chrono::milliseconds grace) {
  std::vector<long> running = web_processes("/proc", static_cast<long>(getpid()));
  for (const long pid : running) kill(static_cast<pid_t>(pid), SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!running.empty() && std::chrono::steady_clock::now() < deadline) {
    std::erase_if(running, ended);
    if (!running.empty()) std::this_thread::sleep_for(kPollInterval);
  }
  for (const long pid : running) {
    kill(static_cast<pid_t>(pid), SIGKILL);
    waitpid(static_cast<pid_t>(pid), nullptr, 0);
  }
}

}  // namespace okaylight
