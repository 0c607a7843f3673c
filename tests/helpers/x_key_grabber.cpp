// Holds a global key grab on the X display, as another application would,
// until it is killed. Prints "grabbed" once the grab is in place.
// Plain Xlib on purpose: the competing application must not share our grab code.
// Usage: x_key_grabber MODIFIER+...+KEY   (modifiers: ctrl, shift, alt, super; key: an X keysym name)
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace {

bool grab_failed = false;

int note_grab_error(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) grab_failed = true;
  return 0;
}

unsigned modifier_mask(const std::string& name) {
  if (name == "ctrl" || name == "control") return ControlMask;
  if (name == "shift") return ShiftMask;
  if (name == "alt") return Mod1Mask;
  if (name == "super") return Mod4Mask;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_key_grabber MODIFIER+...+KEY\n");
    return 2;
  }
  std::string text = argv[1];
  unsigned modifiers = 0;
  for (std::size_t plus; (plus = text.find('+')) != std::string::npos; text.erase(0, plus + 1)) {
    const unsigned mask = modifier_mask(text.substr(0, plus));
    if (mask == 0) {
      std::fprintf(stderr, "x_key_grabber: unknown modifier in %s\n", argv[1]);
      return 2;
    }
    modifiers |= mask;
  }
  const KeySym keysym = XStringToKeysym(text.c_str());
  if (keysym == NoSymbol) {
    std::fprintf(stderr, "x_key_grabber: unknown key %s\n", text.c_str());
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x_key_grabber: cannot open the display\n");
    return 1;
  }
  const KeyCode keycode = XKeysymToKeycode(display, keysym);
  if (keycode == 0) {
    std::fprintf(stderr, "x_key_grabber: no key produces %s\n", text.c_str());
    XCloseDisplay(display);
    return 1;
  }
  // Grab with and without Caps Lock and Num Lock, as desktop applications do.
  XSetErrorHandler(note_grab_error);
  const Window root = DefaultRootWindow(display);
  for (const unsigned locks : {0U, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}})
    XGrabKey(display, keycode, modifiers | locks, root, True, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (grab_failed) {
    std::fprintf(stderr, "x_key_grabber: %s is grabbed by another client\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  std::printf("grabbed\n");
  std::fflush(stdout);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      std::printf("%s\n", event.type == KeyPress ? "pressed" : "released");
      std::fflush(stdout);
    }
  }
}
