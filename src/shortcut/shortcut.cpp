/*
 * Turns accelerator text into a key grab through the backend and hands the outcome to the caller's
 * callback. At most one callback waits at a time, and registering and unregistering both advance
 * the attempt number that marks older answers as outdated. set_global_shortcut clears the old
 * registration before starting the next.
 */
#include "shortcut/shortcut.hpp"

#include <algorithm>
#include <utility>

namespace okaylight {
namespace {

bool is_blank(const std::string& text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<ShortcutBackend> backend) : backend_(std::move(backend)) {}

void GlobalShortcuts::register_shortcut(const std::string& text, ShortcutDone done) {
  abandon_waiting();
  auto parsed = parse_accelerator(text);
  if (!parsed) return done(failure(parsed.error()));
  // Stored before the grab because the backend may answer inside that call.
  waiting_ = std::move(done);
  backend_->grab(
      parsed.value(), [this, attempt = attempt_, accelerator = parsed.value()](const Status& grabbed) {
        // If attempt 1 waits and a second registration raises attempt_ to 2, the late answer still
        // carries 1 and is dropped.
        if (attempt != attempt_ || !waiting_) return;  // abandoned meanwhile
        // Emptied first, so a callback that registers again keeps its new entry.
        ShortcutDone done = std::exchange(waiting_, nullptr);
        if (!grabbed) {
          // A desktop without global shortcuts is no fault of this key.
          if (grabbed.error() == kShortcutsUnavailable) return done(grabbed);
          return done(
              failure("Shortcut \"" + shortcut_label(accelerator) + "\" is unavailable: " + grabbed.error()));
        }
        registered_ = accelerator;
        done(success());
      });
}

void GlobalShortcuts::abandon_waiting() {
  ++attempt_;
  if (ShortcutDone abandoned = std::exchange(waiting_, nullptr))
    abandoned(failure("A newer shortcut replaced this one before the desktop answered."));
}

void GlobalShortcuts::unregister_all() {
  // Answers the waiting caller first, since ungrab drops a waiting grab without calling its
  // callback.
  abandon_waiting();
  backend_->ungrab();
  registered_.reset();
}

void set_global_shortcut(GlobalShortcuts& shortcuts, const std::optional<std::string>& accelerator,
                         ShortcutDone done) {
  shortcuts.unregister_all();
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
