#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "accelerator.hpp"
#include "result.hpp"

namespace okaylight {

enum class ShortcutState { Pressed, Released };

// The system's side of a global shortcut: at most one key held at a time.
class ShortcutBackend {
 public:
  virtual ~ShortcutBackend() = default;
  // Takes the key system-wide; the error says why the system refused it.
  virtual Status grab(const Accelerator& accelerator) = 0;
  virtual void ungrab() = 0;
};

// The global-shortcut facility: turns accelerator texts into a system
// registration and keeps at most one.
class GlobalShortcuts {
 public:
  explicit GlobalShortcuts(std::unique_ptr<ShortcutBackend> backend);

  // Parses and registers `text`; the error is the text the page receives.
  Status register_shortcut(const std::string& text);
  void unregister_all();
  const std::optional<Accelerator>& registered() const { return registered_; }

 private:
  std::unique_ptr<ShortcutBackend> backend_;
  std::optional<Accelerator> registered_;
};

// The backend of this session: X11 key grabs, or on Wayland a backend whose
// every registration fails with a text saying why. Presses and releases
// reach `on_event` on the main thread.
std::unique_ptr<ShortcutBackend> make_session_shortcut_backend(
    std::function<void(ShortcutState)> on_event);

// Body of the `set_global_shortcut` command: the old shortcut goes first and
// is not restored when the new one is refused; none or blank text leaves no
// shortcut registered.
Status set_global_shortcut(GlobalShortcuts& shortcuts, const std::optional<std::string>& accelerator);

// What a press of the shortcut does: bring the window up, then ask the page
// for a preflight. Releases do nothing.
void on_shortcut_event(ShortcutState state, const std::function<void()>& show_window,
                       const std::function<void()>& emit_run_preflight);

}  // namespace okaylight
