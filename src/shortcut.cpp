/*
 * Turns an accelerator text into one system-wide shortcut and reports the outcome through a
 * callback. `set_global_shortcut` clears the old registration, then `register_shortcut` parses the
 * text, parks the callback in `waiting_` and asks the backend to grab the key. The backend may
 * answer inside that call (X11, or no support) or later (portal), so each attempt carries a number
 * and an answer to an outdated one is dropped. Presses and releases travel separately, through the
 * `on_event` function given to the backend factory.
 */
#include "shortcut.hpp"

#include <algorithm>
#include <utility>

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

// Empty text counts as blank too, since `all_of` holds for an empty range.
bool is_blank(const std::string& text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

class X11Backend final : public ShortcutBackend {
 public:
  explicit X11Backend(std::unique_ptr<X11Hotkey> hotkey) : hotkey_(std::move(hotkey)) {}
  void grab(const Accelerator& accelerator, ShortcutDone done) override { done(hotkey_->grab(accelerator)); }
  void ungrab() override { hotkey_->ungrab(); }

 private:
  std::unique_ptr<X11Hotkey> hotkey_;
};

// Here `done` outlives the call to `grab`: it runs once the portal has answered, and not at all if
// `ungrab` comes first.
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

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<ShortcutBackend> backend) : backend_(std::move(backend)) {}

void GlobalShortcuts::register_shortcut(const std::string& text, ShortcutDone done) {
  abandon_waiting();
  auto parsed = parse_accelerator(text);
  if (!parsed) return done(failure(parsed.error()));
  // Stored before the grab because the X11 and unavailable backends call back before `grab`
  // returns; with `waiting_` still empty their answer would be dropped.
  waiting_ = std::move(done);
  backend_->grab(parsed.value(),
                 [this, attempt = attempt_, text, accelerator = parsed.value()](const Status& grabbed) {
                   if (attempt != attempt_ || !waiting_) return;  // abandoned meanwhile
                   // Emptied before the callback runs, so a callback that registers another
                   // shortcut is not itself told that it was replaced.
                   ShortcutDone done = std::exchange(waiting_, nullptr);
                   if (!grabbed) {
                     // A desktop without global shortcuts is no fault of this key.
                     if (grabbed.error() == kShortcutsUnavailable) return done(grabbed);
                     return done(failure("Shortcut \"" + text + "\" is unavailable: " + grabbed.error()));
                   }
                   registered_ = accelerator;
                   done(success());
                 });
}

// Raising the number makes a late answer to the old attempt fail the comparison in
// `register_shortcut`: if attempt 3 is waiting, the count becomes 4 and an answer carrying 3 is
// ignored.
void GlobalShortcuts::abandon_waiting() {
  ++attempt_;
  if (ShortcutDone abandoned = std::exchange(waiting_, nullptr))
    abandoned(failure("A newer shortcut replaced this one before the desktop answered."));
}

// The waiting callback is answered first because `PortalShortcut::unbind` drops a pending bind
// without calling its `done`.
void GlobalShortcuts::unregister_all() {
  abandon_waiting();
  backend_->ungrab();
  registered_.reset();
}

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
  if (display && GDK_IS_X11_DISPLAY(display)) {
    auto hotkey = X11Hotkey::open(gdk_display_get_name(display), [on_event](KeyState state) {
      on_event(state == KeyState::Pressed ? ShortcutState::Pressed : ShortcutState::Released);
    });
    // When the hotkey cannot be opened, the portal is not tried instead: the reason is kept and
    // given to every later grab.
    if (hotkey) return std::make_unique<X11Backend>(std::move(hotkey).value());
    return std::make_unique<UnavailableBackend>(hotkey.error());
  }
#endif
  // The application is registered on the session bus already: this is its
  // connection, not a new one.
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return std::make_unique<UnavailableBackend>(kShortcutsUnavailable);
  return make_portal_shortcut_backend(std::move(bus), std::move(on_event));
}

void set_global_shortcut(GlobalShortcuts& shortcuts, const std::optional<std::string>& accelerator,
                         ShortcutDone done) {
  shortcuts.unregister_all();
  // Blank text ends here as a success; the parser would reject it for having an empty part.
  if (!accelerator || is_blank(*accelerator)) return done(success());
  shortcuts.register_shortcut(*accelerator, std::move(done));
}

void on_shortcut_event(ShortcutState state, const std::function<void()>& show_window,
                       const std::function<void()>& emit_run_preflight) {
  if (state == ShortcutState::Released) return;
  show_window();
  emit_run_preflight();
}

}  // namespace okaylight
