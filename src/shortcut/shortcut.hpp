#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gio/gio.h>

#include "base/glib_ptr.hpp"
#include "base/result.hpp"
#include "shortcut/accelerator.hpp"

namespace okaylight {

enum class ShortcutState { Pressed, Released };

// Learns the outcome of a registration, at once or later.
using ShortcutDone = std::function<void(Status)>;

// The refusal where the desktop offers applications no global shortcuts at
// all (a Wayland desktop without the GlobalShortcuts portal). The page shows
// it as it is, apart from refusals of a particular key.
inline constexpr const char* kShortcutsUnavailable =
    "Global shortcuts are unavailable on this desktop. To open Okaylight with a key, have your desktop's "
    "keyboard settings run \"okaylight --preflight\".";

// The system's side of a global shortcut: at most one key held at a time.
class ShortcutBackend {
 public:
  virtual ~ShortcutBackend() = default;
  // Takes the key system-wide and reports through `done`, at once or once
  // the desktop has answered (it may ask the user first). The error says
  // why the system refused it: kShortcutsUnavailable when the desktop
  // offers no global shortcuts.
  virtual void grab(const Accelerator& accelerator, ShortcutDone done) = 0;
  // Gives the key back; a grab still waiting for the desktop is abandoned
  // and its `done` is never called.
  virtual void ungrab() = 0;
};

// The global-shortcut facility: turns accelerator texts into a system
// registration and keeps at most one.
class GlobalShortcuts {
 public:
  explicit GlobalShortcuts(std::unique_ptr<ShortcutBackend> backend);

  // Parses and registers `text`; `done` gets the error text the page
  // receives. A registration still waiting when the next one starts (or
  // when everything is unregistered) is answered with a refusal at once.
  void register_shortcut(const std::string& text, ShortcutDone done);
  void unregister_all();
  const std::optional<Accelerator>& registered() const { return registered_; }

 private:
  void abandon_waiting();

  std::unique_ptr<ShortcutBackend> backend_;
  std::optional<Accelerator> registered_;
  // The registration waiting for the desktop, numbered so that a late
  // answer to an abandoned one is recognised.
  unsigned attempt_ = 0;
  ShortcutDone waiting_;
};

// The backend of this session: X11 key grabs, or on Wayland the desktop's
// GlobalShortcuts portal. Presses and releases reach `on_event` on the main
// thread. Both are made by the Linux backend (linux/session_backend.cpp).
std::unique_ptr<ShortcutBackend> make_session_shortcut_backend(std::function<void(ShortcutState)> on_event);

// The GlobalShortcuts portal on `bus` as a backend.
std::unique_ptr<ShortcutBackend> make_portal_shortcut_backend(GObjectPtr<GDBusConnection> bus,
                                                              std::function<void(ShortcutState)> on_event);

// Body of the `set_global_shortcut` command: the old shortcut goes first and
// is not restored when the new one is refused; none or blank text leaves no
// shortcut registered.
void set_global_shortcut(GlobalShortcuts& shortcuts, const std::optional<std::string>& accelerator,
                         ShortcutDone done);

// What a press of the shortcut does: bring the window up, then ask the page
// for a preflight. Releases do nothing.
void on_shortcut_event(ShortcutState state, const std::function<void()>& show_window,
                       const std::function<void()>& emit_run_preflight);

}  // namespace okaylight
