// Holds a global key grab on the X display, as another application would,
// until it is killed. Prints "grabbed" once the grab is in place.
// Usage: x_key_grabber ACCELERATOR
#include <cstdio>

#include <glib.h>

#include "accelerator.hpp"
#include "platform/linux/x11_hotkey.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_key_grabber ACCELERATOR\n");
    return 2;
  }
  const auto accelerator = okaylight::parse_accelerator(argv[1]);
  if (!accelerator) {
    std::fprintf(stderr, "x_key_grabber: %s\n", accelerator.error().c_str());
    return 2;
  }
  auto hotkey = okaylight::X11Hotkey::open(nullptr, [](okaylight::KeyState state) {
    std::printf("%s\n", state == okaylight::KeyState::Pressed ? "pressed" : "released");
    std::fflush(stdout);
  });
  if (!hotkey) {
    std::fprintf(stderr, "x_key_grabber: %s\n", hotkey.error().c_str());
    return 1;
  }
  if (auto grabbed = hotkey.value()->grab(accelerator.value()); !grabbed) {
    std::fprintf(stderr, "x_key_grabber: %s\n", grabbed.error().c_str());
    return 1;
  }
  std::printf("grabbed\n");
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
