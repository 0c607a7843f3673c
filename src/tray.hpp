#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <array>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "result.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/status_notifier.hpp"
#include "shell/window_control.hpp"

namespace okaylight::tray {

inline constexpr const char* kTrayId = "okaylight-tray";
inline constexpr std::string_view kInitialTooltip = "Okaylight: pre-call readiness";

enum class TrayImage { Default, Notes, NotReady };

struct TrayLook {
  std::string_view tooltip;
  TrayImage image;
};

// Tooltip and image for a state text from the page (exact, case-sensitive).
TrayLook look_for_state(std::string_view state);

// The menu entries in their order; a separator has an empty id.
const std::vector<MenuEntry>& menu_entries();

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
};

// Where the window's outer top-left corner goes to sit centred under the
// status item: above it when there is room (a panel at the bottom of the
// screen), else level with the item's top. None while no rectangle is known.
std::optional<Point> place_under(const std::optional<Rect>& item, Size window);

// The status item's last known screen rectangle: written by the click
// handlers on the main thread, read by the placement from any thread.
class ItemRect {
 public:
  void record(Rect rect);
  std::optional<Rect> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Rect> rect_;
};

// The compiled-in image, decoded; none if it does not decode.
GObjectPtr<GdkPixbuf> decode_image(TrayImage image);
// The default (green) image, or none if it does not decode.
GObjectPtr<GdkPixbuf> status_icon();
// The image scaled to the sizes tray hosts draw, as ARGB32 pixmaps.
std::vector<ArgbPixmap> tray_pixmaps(GdkPixbuf* image);
// One image as an ARGB32 pixmap, pixel for pixel.
ArgbPixmap to_argb(GdkPixbuf* image);

// The application as the status item sees it. Lives as long as the process.
struct Tray {
  // The window "main"; null when there is none.
  WindowControl* window = nullptr;
  // The window's outer size in physical pixels, if it can be known.
  std::function<std::optional<Size>()> window_outer_size;
  // Sends an event (payload null) to the page.
  std::function<void(const std::string& event)> emit;
  // Ends the application with status 0.
  std::function<void()> quit;
  // The thread that owns the window.
  GMainContext* main_context = nullptr;

  ItemRect item_rect;
  std::unique_ptr<StatusNotifier> item;
  // Each image decoded and scaled once: the page sends a state after every
  // check result, and decoding the large images takes tens of milliseconds.
  std::array<std::optional<std::vector<ArgbPixmap>>, 3> pixmaps;
};

// Builds the menu and the status item with its image, tooltip and handlers.
Status create(Tray& tray);
// Body of the `set_tray_state` command.
Status set_tray_state(Tray& tray, const std::string& state);
// Places the window "main" under the status item, shows and focuses it.
// Callable from any thread: the work runs on the main thread.
void show_window(Tray& tray);
// Hides the window if it is visible, otherwise shows it as show_window does.
void toggle_window(Tray& tray);

enum class ClickKind { Left, Other };
// Status-item handler: every click records where the item is; a left click
// toggles the window, other buttons never do.
void on_item_click(Tray& tray, ClickKind kind, Rect rect);
// Menu handler, given the chosen entry's id.
void on_menu_choice(Tray& tray, std::string_view id);

}  // namespace okaylight::tray
