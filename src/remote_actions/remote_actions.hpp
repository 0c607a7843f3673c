#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace okaylight {

// What another launch of the program, or the desktop (a launcher's action,
// a custom keyboard shortcut), can ask of the running copy. Each is an
// action of the application on the session bus, named as below.
enum class RemoteAction { Preflight, Show, Settings };

// "preflight", "show", "settings": the action's name on the bus and, with
// "--" before it, its command-line option.
std::string_view action_name(RemoteAction action);
std::optional<RemoteAction> action_named(std::string_view name);

// The tray menu entry that does the same ("run", "show", "settings").
std::string_view menu_entry_of(RemoteAction action);

// Runs actions at once, except those that ask the page for something
// while the page cannot hear yet (it drops events nobody listens to): such
// an action shows the window at once and sends its event when the page is
// ready. Only the last action waiting is kept.
class RemoteActions {
 public:
  // `perform` does the action in full (window and event), `show` only
  // brings the window up.
  RemoteActions(std::function<void(RemoteAction)> perform, std::function<void()> show);

  void request(RemoteAction action);
  // The page listens from now on; a waiting action runs.
  void page_ready();

 private:
  std::function<void(RemoteAction)> perform_;
  std::function<void()> show_;
  bool ready_ = false;
  std::optional<RemoteAction> waiting_;
};

}  // namespace okaylight
