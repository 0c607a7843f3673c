#include "shell/display_end.hpp"

#include <gdk/gdkx.h>
#include <glib.h>

#include <X11/Xlib.h>

namespace okaylight {

namespace {

// The toolkit's handler, which ends the process without returning.
XIOErrorHandler toolkit_handler = nullptr;

int on_display_lost(Display* display) {
  g_printerr("okaylight: the display %s closed (its X server ended); quitting\n",
             display ? DisplayString(display) : "");
  return toolkit_handler(display);
}

}  // namespace

void say_when_display_ends() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display) || toolkit_handler) return;
  toolkit_handler = XSetIOErrorHandler(on_display_lost);
  // Without a toolkit handler Xlib's own ends the process with its message.
  if (!toolkit_handler) XSetIOErrorHandler(nullptr);
}

}  // namespace okaylight
