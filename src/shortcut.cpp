#include "shortcut.hpp"

#include <algorithm>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib names its own result type Status, which hides ours.
#undef Status
#endif

#include "platform/linux/portal_shortcut.hpp"
#include "platform/linux/x11_hotkey.hpp"

namespace okaylight {
namespace {

bool is_blank(const std::string& text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

class X11Backend final : public ShortcutBackend {
 public:
  explicit X11Backend(std::unique_ptr<X11Hotkey> hotkey) : hotkey_(std::move(hotkey)) {}
  Status grab(const Accelerator& accelerator) override { return hotkey_->grab(accelerator); }
  void ungrab() override { hotkey_->ungrab(); }

 private:
  std::unique_ptr<X11Hotkey> hotkey_;
};

class PortalBackend final : public ShortcutBackend {
 public:
  explicit PortalBackend(std::unique_ptr<PortalShortcut> portal) : portal_(std::move(portal)) {}
  Status grab(const Accelerator& accelerator) override { return portal_->bind(accelerator); }
  void ungrab() override { portal_->unbind(); }

 private:
  std::unique_ptr<PortalShortcut> portal_;
};

// Where no global key grab is possible: every registration fails with why.
class UnavailableBackend final : public ShortcutBackend {
 public:
  explicit UnavailableBackend(std::string reason) : reason_(std::move(reason)) {}
  Status grab(const Accelerator&) override { return failure(reason_); }
  void ungrab() override {}

 private:
  std::string reason_;
};

}  // namespace

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<ShortcutBackend> backend)
    : backend_(std::move(backend)) {}

Status GlobalShortcuts::register_shortcut(const std::string& text) {
  auto parsed = parse_accelerator(text);
  if (!parsed) return failure(parsed.error());
  if (auto grabbed = backend_->grab(parsed.value()); !grabbed)
    return failure("Shortcut \"" + text + "\" is unavailable: " + grabbed.error());
  registered_ = std::move(parsed).value();
  return success();
}

void GlobalShortcuts::unregister_all() {
  backend_->ungrab();
  registered_.reset();
}

std::unique_ptr<ShortcutBackend> make_session_shortcut_backend(
    std::function<void(ShortcutState)> on_event) {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    auto hotkey = X11Hotkey::open(gdk_display_get_name(display), [on_event](KeyState state) {
      on_event(state == KeyState::Pressed ? ShortcutState::Pressed : ShortcutState::Released);
    });
    if (hotkey) return std::make_unique<X11Backend>(std::move(hotkey).value());
    return std::make_unique<UnavailableBackend>(hotkey.error());
  }
#endif
  auto portal = PortalShortcut::open([on_event](bool pressed) {
    on_event(pressed ? ShortcutState::Pressed : ShortcutState::Released);
  });
  if (portal) return std::make_unique<PortalBackend>(std::move(portal));
  return std::make_unique<UnavailableBackend>(
      "this desktop offers no global shortcuts to applications (no X11 session and no GlobalShortcuts portal)");
}

Status set_global_shortcut(GlobalShortcuts& shortcuts, const std::optional<std::string>& accelerator) {
  shortcuts.unregister_all();
  if (!accelerator || is_blank(*accelerator)) return success();
  return shortcuts.register_shortcut(*accelerator);
}

void on_shortcut_event(ShortcutState state, const std::function<void()>& show_window,
                       const std::function<void()>& emit_run_preflight) {
  if (state == ShortcutState::Released) return;
  show_window();
  emit_run_preflight();
}

}  // namespace okaylight
