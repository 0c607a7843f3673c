#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "base/glib_ptr.hpp"
#include "base/result.hpp"
#include "shortcut/accelerator.hpp"

namespace okaylight {

// One global shortcut bound through the desktop portal's GlobalShortcuts
// interface (Wayland desktops that offer it). Every step is an asynchronous
// call answered on the main loop: the desktop may show the user a dialog
// before it answers, and the application goes on meanwhile.
class PortalShortcut {
 public:
  using Handler = std::function<void(bool pressed)>;
  using Done = std::function<void(Status)>;

  // Talks to the portal on `bus`; `handler` learns of presses and releases.
  PortalShortcut(GObjectPtr<GDBusConnection> bus, Handler handler);
  ~PortalShortcut();
  PortalShortcut(const PortalShortcut&) = delete;
  PortalShortcut& operator=(const PortalShortcut&) = delete;

  // Opens a session and binds the accelerator as the one shortcut,
  // replacing an earlier one; `done` learns the outcome once the desktop has
  // answered. Without a GlobalShortcuts portal on the bus it fails with
  // kShortcutsUnavailable.
  void bind(const Accelerator& accelerator, Done done);
  // Closes the session; a bind still waiting is abandoned (its `done` is
  // never called).
  void unbind();

 private:
  struct Request;
  using Then = std::function<void(Result<GVariant*>)>;

  void request(const char* method, GVariant* parameters, const std::string& token, Then then);
  void on_session(const Accelerator& accelerator, GVariant* results, Done done);
  void on_activation(GVariant* parameters, bool pressed);

  GObjectPtr<GDBusConnection> bus_;
  Handler handler_;
  // The request waiting for the portal's answer, if any.
  std::shared_ptr<Request> waiting_;
  std::string session_;
  guint activated_ = 0;
  guint deactivated_ = 0;
};

}  // namespace okaylight
