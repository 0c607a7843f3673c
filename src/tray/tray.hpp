#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <array>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib.h>

#include "base/glib_ptr.hpp"
#include "base/result.hpp"
#include "base/window_control.hpp"
#include "store/kv_store.hpp"
#include "tray/status_item.hpp"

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
// Whether the state is a preflight's verdict (not "idle" or "checking").
bool is_verdict(std::string_view state);

// The menu entry that ends focus mode, shown while it is on.
inline constexpr const char* kEndFocusEntry = "end-focus";

// The menu entries in their order; a separator has an empty id.
const std::vector<MenuEntry>& menu_entries();

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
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

// One monitor of the desktop, in physical pixels: all of it, and the part
// that panels and docks leave free.
struct Monitor {
  Rect geometry;
  Rect work_area;
};

// What the placement needs to know about the desktop at the moment of a
// click: its monitors, the primary one first, and where the pointer is
// (unknown where the session does not tell, as on Wayland).
struct Screen {
  std::vector<Monitor> monitors;
  std::optional<Point> pointer;
};

// How far from the pointer a host's click point may be and still be taken
// as the place of the tray icon: icons are small and the pointer is on the
// one it clicks.
inline constexpr int kPointerSlack = 128;

// The point the window is placed under for a click that the host reported
// at `reported`. Hosts that know no position send (0,0), and some send
// coordinates local to their own panel widget; such a point lies off every
// monitor or far from the pointer, and the pointer stands in for it. Without
// a pointer either, the likely place of the tray stands in. None only when
// the desktop names no monitor at all.
std::optional<Point> click_anchor(Point reported, const Screen& screen);

// Where the tray most likely is before the user has clicked its icon: the
// right-hand corner of the primary monitor's work area beside the panel
// that holds it. A panel shows where the work area stops short of the
// monitor: a bottom panel alone (KDE, LXQt, Cinnamon) puts the tray at
// the bottom right; otherwise (a top bar, or panels on both or no edges)
// the top right. None when the desktop names no monitor.
std::optional<Point> likely_tray_anchor(const std::vector<Monitor>& monitors);

// Where the window's outer top-left corner goes for a click at `anchor`:
// centred under it, above it when there is room (a panel at the bottom of
// the screen), else level with it; then moved as little as needed to lie in
// the work area of the monitor under the anchor (the nearest monitor when
// none is under it). A window larger than the work area keeps its top-left
// corner in it. Without monitors the position is left unclamped.
Point place_window(Point anchor, Size window, const std::vector<Monitor>& monitors);

// The monitors and pointer of the default display, in physical pixels.
Screen desktop_screen();

// Desktops without a tray (GNOME without an extension for it) show no
// status item: after a grace period without a tray host the user is told
// once how else to reach the window. `configured` (a number of
// milliseconds, from the environment) shortens the grace period for tests.
inline constexpr unsigned kHostGraceMs = 20000;
unsigned host_grace_ms(const char* configured);
// The settings file's top-level entry that remembers the notice was given.
inline constexpr const char* kSettingsFile = "settings.json";
inline constexpr const char* kNoHostNoticeKey = "noTrayHostNoticeSeen";

struct Notice {
  std::string title;
  std::string body;
};
// What the user is told; `shortcut` is the registered global shortcut.
Notice no_host_notice(const std::optional<std::string>& shortcut);

// The compiled-in image, decoded; none if it does not decode.
GObjectPtr<GdkPixbuf> decode_image(TrayImage image);
// The image scaled to the sizes tray hosts draw, as ARGB32 pixmaps.
std::vector<ArgbPixmap> tray_pixmaps(GdkPixbuf* image);
// One image as an ARGB32 pixmap, pixel for pixel.
ArgbPixmap to_argb(GdkPixbuf* image);

// What the status item reaches outside itself, every part given when the
// tray is made.
struct TrayLinks {
  // The window "main".
  WindowControl& window;
  // The window's size in physical pixels as its move places it.
  std::function<Size()> window_size;
  // The desktop's monitors and pointer, asked afresh at every click and
  // placement.
  std::function<Screen()> screen;
  // Sends an event (payload null) to the page.
  std::function<void(const std::string& event)> emit;
  // Ends the application with status 0.
  std::function<void()> quit;
  // The settings store, shared with the page; null when it cannot be opened.
  std::function<KvStore*()> settings;
  // The registered global shortcut as the user reads it, if there is one.
  std::function<std::optional<std::string>()> shortcut_label;
  // Ends focus mode (the menu's "End focus"); empty where there is none.
  std::function<void()> end_focus = nullptr;
  // Sends a desktop notification and learns whether it reached the user;
  // empty where none can be sent.
  std::function<void(const Notice& notice, std::function<void(bool told)> told)> notify = nullptr;
  // Shows a notice in the window itself until it is hidden.
  std::function<void(const std::string& text)> notice_in_window = nullptr;
};

// The application as the status item sees it. Lives as long as the process.
struct Tray {
  explicit Tray(TrayLinks links) : links(std::move(links)) {}

  const TrayLinks links;
  // The grace period for a tray host to appear, running from create().
  GSourcePtr host_wait;
  // Where the last click on the status item was, resolved by click_anchor.
  std::optional<Point> item_anchor;
  std::unique_ptr<StatusItem> item;
  // Each image decoded and scaled once: the page sends a state after every
  // check result, and decoding the large images takes tens of milliseconds.
  std::array<std::optional<std::vector<ArgbPixmap>>, 3> pixmaps;
  // The last state the page sent, and the next call's label.
  std::string state;
  std::optional<std::string> next_call;
};

// Builds the menu and the status item with its image, tooltip and handlers,
// and starts waiting `host_grace` milliseconds for a tray host.
Status create(Tray& tray, unsigned host_grace = kHostGraceMs);
// The end of the grace period: with no tray host on the bus, and unless the
// settings remember it was given, tells the user how to reach the window,
// as a desktop notification where the session has a notification service,
// else by showing the window; and remembers it. The item still registers
// whenever a host appears.
void on_host_grace_over(Tray& tray);
// Body of the `set_tray_state` command.
Status set_tray_state(Tray& tray, const std::string& state);
// The tooltip: the state's text, with the next call after it
// ("Okaylight: you're ready · Design review at 10:00").
std::string tooltip_text(std::string_view state_tooltip, const std::optional<std::string>& next_call);
// Names the next call in the tooltip (a label such as "Design review at
// 10:00"), or no call.
void set_next_call(Tray& tray, std::optional<std::string> label);
// Places the window "main" under the status item, shows and focuses it.
void show_window(Tray& tray);
// Shows or hides the menu's "End focus", as focus mode starts and ends.
void show_end_focus(Tray& tray, bool shown);
// Hides the window if it is visible, otherwise shows it as show_window does.
void toggle_window(Tray& tray);

enum class ClickKind { Left, Other };
// Status-item handler: every click records where the item is; a left click
// toggles the window, other buttons never do.
void on_item_click(Tray& tray, ClickKind kind, Point reported);
// Menu handler, given the chosen entry's id.
void on_menu_choice(Tray& tray, std::string_view id);

}  // namespace okaylight::tray
