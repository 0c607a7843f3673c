#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/glib_ptr.hpp"
#include "base/result.hpp"
#include "shortcut/accelerator.hpp"

typedef struct _XDisplay Display;

namespace okaylight {

enum class KeyState { Pressed, Released };

// One global key grab on an X server, over a connection of its own whose
// events are read from the GLib main loop. A held key reports one press and
// one release: the server's auto-repeat never reaches the handler. The key
// grabbed is the physical key the accelerator names by its US position,
// whatever the layout; after a change of keyboard or layout the grab
// follows that key.
class X11Hotkey {
 public:
  using Handler = std::function<void(KeyState)>;

  // Connects to `display_name` (nullptr: $DISPLAY). The handler runs on the
  // thread whose default main context was current here.
  static Result<std::unique_ptr<X11Hotkey>> open(const char* display_name, Handler handler);
  ~X11Hotkey();
  X11Hotkey(const X11Hotkey&) = delete;
  X11Hotkey& operator=(const X11Hotkey&) = delete;

  // Grabs the key on the root window for every Caps Lock / Num Lock state,
  // replacing an earlier grab. A grab that another client holds already is
  // refused at once, and nothing stays grabbed.
  Status grab(const Accelerator& accelerator);
  void ungrab();

 private:
  struct CloseDisplay {
    void operator()(Display* display) const;
  };
  struct Grab {
    int keycode;
    unsigned modifiers;
    unsigned num_lock_mask;
    Accelerator accelerator;
  };

  X11Hotkey(Display* display, Handler handler);
  Status grab_combinations(const Grab& wanted);
  void ungrab_combinations(const Grab& grab);
  void read_events();
  void follow_keyboard_change();

  std::unique_ptr<Display, CloseDisplay> display_;
  Handler handler_;
  unsigned num_lock_mask_ = 0;
  // The code of XKB's events on this connection; -1 without XKB.
  int xkb_event_type_ = -1;
  std::optional<Grab> grab_;
  bool held_ = false;
  GSourcePtr watch_;
};

}  // namespace okaylight
