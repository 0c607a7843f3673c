#pragma once

namespace okaylight {

// Whether the session is a Wayland one, from its WAYLAND_DISPLAY and
// XDG_SESSION_TYPE (either may be null). GTK may still talk X11 there
// (XWayland), where X11 tells the truth only about X11 windows: a key grab
// fires only while one of them has focus, and the pointer's position is the
// last one over them.
bool is_wayland_session(const char* wayland_display, const char* session_type);

// The same for this process's environment.
bool in_wayland_session();

}  // namespace okaylight
