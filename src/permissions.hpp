#pragma once

#include <functional>
#include <string>

#include "result.hpp"

namespace okaylight {

// Runs tasks on the application's main thread: in place when the caller is
// already on it (a queued task would wait on the very thread that must run
// it), else queued to the main loop. A task may also be dropped unrun.
class MainThread {
 public:
  virtual ~MainThread() = default;
  // Fails when the task cannot be handed over; the text says why.
  virtual Status run(std::function<void()> task) = 0;
};

// The system calls that open an address; made on the main thread.
class UrlSystem {
 public:
  virtual ~UrlSystem() = default;
  // Whether the system accepts `text` as a URL.
  virtual bool make_url(const std::string& text) = 0;
  // Opens the URL with the system's handler for it; the failure names why.
  virtual Status open(const std::string& url) = 0;
};

// The privacy settings address for a pane: "camera" and "microphone" name
// their sections, any other text the privacy settings as a whole.
std::string privacy_settings_address(const std::string& pane);

// Opens `address` on the main thread and waits for the outcome. Errors, in
// the order they are checked: "No URL to open", "nul byte found in provided
// data at position: {N}", "Invalid URL", the system's failure to open it,
// "receiving on a closed channel" (the task was dropped unrun), or the
// hand-over's own failure.
Status open_url(MainThread& main_thread, UrlSystem& system, const std::string& address);

Status open_privacy_settings(MainThread& main_thread, UrlSystem& system, const std::string& pane);
Status open_external_url(MainThread& main_thread, UrlSystem& system, const std::string& address);

// The same on this computer's desktop, through its main loop.
Status open_privacy_settings(const std::string& pane);
Status open_external_url(const std::string& address);

}  // namespace okaylight
