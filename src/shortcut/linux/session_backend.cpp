// The shortcut backends of a Linux session: X11 key grabs, or the desktop's
// GlobalShortcuts portal on Wayland (declared with the seam in
// shortcut/shortcut.hpp).

#include <memory>
#include <string>
#include <utility>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib names its own result type Status, which hides ours.
#undef Status
#endif

#include "base/desktop_session.hpp"
#include "shortcut/linux/portal_shortcut.hpp"
#include "shortcut/linux/x11_hotkey.hpp"
#include "shortcut/shortcut.hpp"

namespace okaylight {
namespace {

class X11Backend final : public ShortcutBackend {
 public:
  explicit X11Backend(std::unique_ptr<X11Hotkey> hotkey) : hotkey_(std::move(hotkey)) {}
  void grab(const Accelerator& accelerator, ShortcutDone done) override { done(hotkey_->grab(accelerator)); }
  void ungrab() override { hotkey_->ungrab(); }

 private:
  std::unique_ptr<X11Hotkey> hotkey_;
};

class PortalBackend final : public ShortcutBackend {
 public:
  explicit PortalBackend(std::unique_ptr<PortalShortcut> portal) : portal_(std::move(portal)) {}
  void grab(const Accelerator& accelerator, ShortcutDone done) override {
    portal_->bind(accelerator, std::move(done));
  }
  void ungrab() override { portal_->unbind(); }

 private:
  std::unique_ptr<PortalShortcut> portal_;
};

// Where no global key grab is possible: every registration fails with why.
class UnavailableBackend final : public ShortcutBackend {
 public:
  explicit UnavailableBackend(std::string reason) : reason_(std::move(reason)) {}
  void grab(const Accelerator&, ShortcutDone done) override { done(failure(reason_)); }
  void ungrab() override {}

 private:
  std::string reason_;
};

}  // namespace

std::unique_ptr<ShortcutBackend> make_portal_shortcut_backend(GObjectPtr<GDBusConnection> bus,
                                                              std::function<void(ShortcutState)> on_event) {
  return std::make_unique<PortalBackend>(
      std::make_unique<PortalShortcut>(std::move(bus), [on_event = std::move(on_event)](bool pressed) {
        on_event(pressed ? ShortcutState::Pressed : ShortcutState::Released);
      }));
}

std::unique_ptr<ShortcutBackend> make_session_shortcut_backend(std::function<void(ShortcutState)> on_event) {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  // Under XWayland an X11 grab fires only while an X11 window has focus:
  // such a session needs the portal although GTK itself talks X11.
  if (display && GDK_IS_X11_DISPLAY(display) && !in_wayland_session()) {
    auto hotkey = X11Hotkey::open(gdk_display_get_name(display), [on_event](KeyState state) {
      on_event(state == KeyState::Pressed ? ShortcutState::Pressed : ShortcutState::Released);
    });
    if (hotkey) return std::make_unique<X11Backend>(std::move(hotkey).value());
    return std::make_unique<UnavailableBackend>(hotkey.error());
  }
#endif
  // The application is registered on the session bus already: this is its
  // connection, not a new one.
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  const GErrorPtr error(raw);
  if (!bus) {
    g_warning("global shortcuts: no session bus for the desktop portal: %s", error_message(error));
    return std::make_unique<UnavailableBackend>(kShortcutsUnavailable);
  }
  return make_portal_shortcut_backend(std::move(bus), std::move(on_event));
}

}  // namespace okaylight
