#include "shortcut/linux/x11_hotkey.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <string_view>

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

int note_grab_error(Display*, XErrorEvent* event) {
  if (event->error_code == BadAccess) g_grab_refused = true;
  return 0;
}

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

struct FreeKeyboard {
  void operator()(XkbDescPtr keyboard) const { XkbFreeKeyboard(keyboard, 0, True); }
};

std::string_view key_name(const char (&name)[XkbKeyNameLength]) {
  return {name, strnlen(name, XkbKeyNameLength)};
}

// The keycode of the physical key that XKB names `position` ("AB01"),
// directly or through one of the keyboard's aliases; 0 when there is none.
KeyCode keycode_at(Display* display, std::string_view position) {
  std::unique_ptr<XkbDescRec, FreeKeyboard> keyboard(XkbGetMap(display, 0, XkbUseCoreKbd));
  if (!keyboard || XkbGetNames(display, XkbKeyNamesMask | XkbKeyAliasesMask, keyboard.get()) != Success ||
      !keyboard->names || !keyboard->names->keys)
    return 0;
  const XkbNamesRec& names = *keyboard->names;
  for (int alias = 0; alias < names.num_key_aliases && names.key_aliases; ++alias)
    if (key_name(names.key_aliases[alias].alias) == position)
      position = key_name(names.key_aliases[alias].real);
  for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code)
    if (key_name(names.keys[code].name) == position) return static_cast<KeyCode>(code);
  return 0;
}

// The key at the accelerator's US position; without XKB key names, the key
// that types its US symbol in the current layout.
KeyCode keycode_of(Display* display, const Accelerator& accelerator) {
  if (const KeyCode at = keycode_at(display, accelerator.position); at != 0) return at;
  const KeySym keysym = XStringToKeysym(accelerator.keysym.c_str());
  return keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
}

// Xlib reads whatever the server has sent while it waits for a reply
// (XSync, XkbGetMap, ...), so a key press can sit in its queue with
// nothing left on the socket to wake a plain watch on the connection: the
// press would only be seen at the next one. This source is also ready
// while Xlib's queue holds events.
struct XEventSource {
  GSource source;
  Display* display;
  gpointer connection;
};

bool events_queued(GSource* source) {
  return XEventsQueued(reinterpret_cast<XEventSource*>(source)->display, QueuedAlready) > 0;
}

GSourceFuncs x_event_funcs = {
    [](GSource* source, gint* timeout) -> gboolean {
      *timeout = -1;
      return events_queued(source);
    },
    [](GSource* source) -> gboolean {
      const auto* self = reinterpret_cast<XEventSource*>(source);
      return events_queued(source) || (g_source_query_unix_fd(source, self->connection) & G_IO_IN) != 0;
    },
    [](GSource*, GSourceFunc callback, gpointer data) -> gboolean { return callback(data); },
    nullptr,
    nullptr,
    nullptr,
};

GSourcePtr x_event_source(Display* display) {
  GSource* source = g_source_new(&x_event_funcs, sizeof(XEventSource));
  auto* self = reinterpret_cast<XEventSource*>(source);
  self->display = display;
  self->connection = g_source_add_unix_fd(source, ConnectionNumber(display), G_IO_IN);
  return GSourcePtr(source);
}

}  // namespace

void X11Hotkey::CloseDisplay::operator()(Display* display) const { XCloseDisplay(display); }

X11Hotkey::X11Hotkey(Display* display, Handler handler)
    : display_(display), handler_(std::move(handler)), num_lock_mask_(find_num_lock_mask(display)) {
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);
  int opcode = 0;
  int event_base = 0;
  int error_base = 0;
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  if (XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor)) {
    xkb_event_type_ = event_base;
    constexpr unsigned long kChanges = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(display, XkbUseCoreKbd, kChanges, kChanges);
  }
  watch_ = x_event_source(display);
  g_source_set_callback(
      watch_.get(),
      +[](gpointer self) -> gboolean {
        static_cast<X11Hotkey*>(self)->read_events();
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
  g_source_attach(watch_.get(), g_main_context_get_thread_default());
}

Result<std::unique_ptr<X11Hotkey>> X11Hotkey::open(const char* display_name, Handler handler) {
  Display* display = XOpenDisplay(display_name);
  if (!display) return failure("cannot connect to the X display");
  return std::unique_ptr<X11Hotkey>(new X11Hotkey(display, std::move(handler)));
}

X11Hotkey::~X11Hotkey() {
  watch_.reset();
  ungrab();
}

Status X11Hotkey::grab(const Accelerator& accelerator) {
  ungrab();
  const KeyCode keycode = keycode_of(display_.get(), accelerator);
  if (keycode == 0) return failure("the key " + accelerator.key + " is not on this keyboard");
  Grab wanted{keycode, x_modifiers(accelerator.modifiers), num_lock_mask_, accelerator};
  if (Status grabbed = grab_combinations(wanted); !grabbed) return grabbed;
  grab_ = std::move(wanted);
  held_ = false;
  return success();
}

Status X11Hotkey::grab_combinations(const Grab& wanted) {
  Display* display = display_.get();
  const Window root = DefaultRootWindow(display);
  XSync(display, False);
  g_grab_refused = false;
  const auto previous = XSetErrorHandler(note_grab_error);
  const unsigned num_lock = wanted.num_lock_mask;
  for (const unsigned locks : {0u, unsigned{LockMask}, num_lock, LockMask | num_lock})
    XGrabKey(display, wanted.keycode, wanted.modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!g_grab_refused) return success();
  ungrab_combinations(wanted);
  return failure("another application has taken it already");
}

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
  const unsigned num_lock = grab.num_lock_mask;
  for (const unsigned locks : {0u, unsigned{LockMask}, num_lock, LockMask | num_lock})
    XUngrabKey(display, grab.keycode, grab.modifiers | locks, root);
  XSync(display, False);
}

void X11Hotkey::read_events() {
  Display* display = display_.get();
  bool keyboard_changed = false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      keyboard_changed = true;
      continue;
    }
    if (event.type == xkb_event_type_) {
      keyboard_changed = true;
      continue;
    }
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
  if (keyboard_changed) follow_keyboard_change();
}

// A new keyboard, keymap or layout: the key at the recorded position may
// have another code now, and Num Lock another modifier bit.
void X11Hotkey::follow_keyboard_change() {
  num_lock_mask_ = find_num_lock_mask(display_.get());
  if (!grab_) return;
  const KeyCode keycode = keycode_of(display_.get(), grab_->accelerator);
  if (keycode == grab_->keycode && num_lock_mask_ == grab_->num_lock_mask) return;
  Grab moved{keycode, grab_->modifiers, num_lock_mask_, grab_->accelerator};
  ungrab();
  if (keycode == 0) {
    g_printerr("okaylight: the shortcut's key %s is not on the new keyboard\n",
               moved.accelerator.key.c_str());
    return;
  }
  if (Status grabbed = grab_combinations(moved); !grabbed) {
    g_printerr("okaylight: the shortcut could not follow the keyboard change: %s\n", grabbed.error().c_str());
    return;
  }
  grab_ = std::move(moved);
}

}  // namespace okaylight
