/*
 * Grabs one key combination on the X root window and reports its presses and releases to a
 * handler. The object owns its own display connection and watches that connection's descriptor
 * from a GLib main context, which calls read_events() when data arrives. grab() records the
 * combination only once the server has accepted it, and read_events() drops key events that don't
 * match it. held_ turns repeated presses into a single report.
 */
#include "platform/linux/x11_hotkey.hpp"

#include <array>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>
// Xlib names its own result type Status, which hides ours.
#undef Status

namespace okaylight {
namespace {

// Xlib reports errors through one process-wide handler; a grab installs
// this one just around its own requests (main thread only).
bool g_grab_refused = false;

// BadAccess is how the server says that another client holds the combination. Other errors are
// swallowed while this handler is installed, where Xlib's default one would end the process.
int note_grab_error(Display*, XErrorEvent* event) {
  if (event->error_code == BadAccess) g_grab_refused = true;
  return 0;
}

// Alt and Super are taken at their customary places, Mod1 and Mod4. Control with Shift gives 4 | 1
// = 5.
unsigned x_modifiers(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & kModControl) mask |= ControlMask;
  if (modifiers & kModAlt) mask |= Mod1Mask;
  if (modifiers & kModShift) mask |= ShiftMask;
  if (modifiers & kModSuper) mask |= Mod4Mask;
  return mask;
}

// The modifier bit that Num Lock sets on this server (usually Mod2).
unsigned find_num_lock_mask(Display* display) {
  // This is 0 when the keyboard has no Num Lock key. Unused slots in the modifier map are 0 too,
  // so the loop must not search for it. A match in row 4 gives 1 << 4 = 16, which is Mod2.
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8 && num_lock != 0; ++modifier)
    for (int i = 0; i < map->max_keypermod; ++i)
      if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

void X11Hotkey::CloseDisplay::operator()(Display* display) const { XCloseDisplay(display); }

X11Hotkey::X11Hotkey(Display* display, Handler handler)
    : display_(display), handler_(std::move(handler)), num_lock_mask_(find_num_lock_mask(display)) {
  Bool supported = False;
  // The result is not consulted, because read_events() also copes with servers that lack this
  // mode.
  XkbSetDetectableAutoRepeat(display, True, &supported);
  watch_.reset(g_unix_fd_source_new(ConnectionNumber(display), G_IO_IN));
  g_source_set_callback(
      watch_.get(),
      G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<X11Hotkey*>(self)->read_events();
        return G_SOURCE_CONTINUE;
      }),
      this, nullptr);
  // The handler runs on whichever thread iterates the context that was the default when the object
  // was created.
  g_source_attach(watch_.get(), g_main_context_get_thread_default());
}

Result<std::unique_ptr<X11Hotkey>> X11Hotkey::open(const char* display_name, Handler handler) {
  Display* display = XOpenDisplay(display_name);
  if (!display) return failure("cannot connect to the X display");
  return std::unique_ptr<X11Hotkey>(new X11Hotkey(display, std::move(handler)));
}

X11Hotkey::~X11Hotkey() {
  // The watch's callback points at this object, so it goes first. Ungrabbing still needs the open
  // display.
  watch_.reset();
  ungrab();
}

// The previous grab is released before anything else, so a failure leaves no combination grabbed.
Status X11Hotkey::grab(const Accelerator& accelerator) {
  ungrab();
  Display* display = display_.get();
  const KeySym keysym = XStringToKeysym(accelerator.keysym.c_str());
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  if (keycode == 0) return failure("the key " + accelerator.key + " is not on this keyboard");

  const Grab wanted{keycode, x_modifiers(accelerator.modifiers)};
  const Window root = DefaultRootWindow(display);
  // Flushes out errors of earlier requests while the former handler is still installed, so they
  // are not taken for a refused grab.
  XSync(display, False);
  g_grab_refused = false;
  const auto previous = XSetErrorHandler(note_grab_error);
  // X matches modifiers exactly, so each state of Caps Lock and Num Lock needs its own grab.
  // Control+Shift (5) with Num Lock at 16 is grabbed as 5, 7, 21 and 23.
  for (const unsigned locks : {0u, unsigned{LockMask}, num_lock_mask_, LockMask | num_lock_mask_})
    XGrabKey(display, keycode, wanted.modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
  // Requests are buffered and their errors arrive later; this round trip brings them in before the
  // handler is put back.
  XSync(display, False);
  XSetErrorHandler(previous);

  if (g_grab_refused) {
    // Some of the variants may have been granted even though one was refused.
    ungrab_combinations(wanted);
    return failure("another application has taken it already");
  }
  grab_ = wanted;
  held_ = false;
  return success();
}

// A key that is down at this moment gets no Released report, since held_ is simply cleared.
void X11Hotkey::ungrab() {
  if (!grab_) return;
  ungrab_combinations(*grab_);
  grab_.reset();
  held_ = false;
}

// Ungrabbing a combination that another client holds leaves that grab alone.
void X11Hotkey::ungrab_combinations(const Grab& grab) {
  Display* display = display_.get();
  const Window root = DefaultRootWindow(display);
  for (const unsigned locks : {0u, unsigned{LockMask}, num_lock_mask_, LockMask | num_lock_mask_})
    XUngrabKey(display, grab.keycode, grab.modifiers | locks, root);
  XSync(display, False);
}

void X11Hotkey::read_events() {
  Display* display = display_.get();
  // Drains the whole queue: events Xlib has already read no longer make the descriptor readable.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    // Modifiers are not compared, since the user may let go of them before the key and the release
    // must still count.
    if (!grab_ || (event.type != KeyPress && event.type != KeyRelease) ||
        static_cast<int>(event.xkey.keycode) != grab_->keycode)
      continue;
    if (event.type == KeyRelease) {
      // Without detectable auto-repeat the server sends a release right
      // before each repeated press, with the same time stamp.
      if (XEventsQueued(display, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
            next.xkey.time == event.xkey.time) {
          // Drops both halves of the repeat, leaving held_ set. A release and press both stamped
          // 5000 vanish; a press stamped 5120 would count as a new one.
          XNextEvent(display, &next);
          continue;
        }
      }
      held_ = false;
      handler_(KeyState::Released);
    } else if (!held_) {
      held_ = true;
      handler_(KeyState::Pressed);
    }
  }
}

}  // namespace okaylight
