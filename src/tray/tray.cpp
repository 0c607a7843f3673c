/*
 * Connects the status item with the window and the page. Creation builds the item, gives it its
 * first look and starts a timer, at whose end the user is told if no tray host has appeared. A
 * click is turned into an anchor point kept in the Tray, and showing the window places it by that
 * anchor, or by a guess before there is one. The state text and the next call are kept as well, so
 * that a change to either can rebuild the whole tooltip.
 */
#include "tray/tray.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <gio/gio.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "base/app_info.hpp"
#include "base/desktop_session.hpp"
#include "tray/small_mark.hpp"

// The status images, compiled in by glib-compile-resources.
GResource* okaylight_tray_get_resource();

namespace okaylight::tray {
namespace {

// Sizes that panels ask for; the host picks the closest.
constexpr std::array kTraySizes{16, 22, 24, 32, 48, 64, 96, 128};

// A value without a case of its own falls through to the default image.
const char* resource_path(TrayImage image) {
  switch (image) {
    case TrayImage::Notes: return "/app/okaylight/tray/notes.png";
    case TrayImage::NotReady: return "/app/okaylight/tray/not-ready.png";
    case TrayImage::Default: break;
  }
  return "/app/okaylight/tray/default.png";
}

// The image as pixmaps, decoded on first use; none while it does not decode.
const std::vector<ArgbPixmap>* pixmaps_for(Tray& tray, TrayImage image) {
  // The enum's value is the index, so the array needs a slot for each TrayImage.
  auto& cached = tray.pixmaps[static_cast<std::size_t>(image)];
  if (!cached) {
    const auto decoded = decode_image(image);
    // A failure is not cached: the next request tries to decode again.
    if (!decoded) return nullptr;
    cached = tray_pixmaps(decoded.get());
  }
  // Points into the Tray's own cache, so it is good only as long as the Tray.
  return &*cached;
}

void show_then_emit(Tray& tray, const char* event) {
  show_window(tray);
  tray.links.emit(event);
}

}  // namespace

bool is_verdict(std::string_view state) {
  return state == "ready" || state == "ready-with-notes" || state == "not-ready" || state == "almost";
}

// An unknown or empty state gets the initial look. The tooltips are views of string literals, so
// the result does not depend on the lifetime of `state`.
TrayLook look_for_state(std::string_view state) {
  if (state == "ready") return {"Okaylight: you're ready", TrayImage::Default};
  if (state == "checking") return {"Okaylight: checking\u2026", TrayImage::Default};
  if (state == "ready-with-notes") return {"Okaylight: ready, with notes", TrayImage::Notes};
  if (state == "not-ready") return {"Okaylight: one thing to fix", TrayImage::NotReady};
  return {kInitialTooltip, TrayImage::Default};
}

// Built once and shared. "End focus" starts hidden until show_end_focus reveals it.
const std::vector<MenuEntry>& menu_entries() {
  static const std::vector<MenuEntry> entries{
      {"run", "Run Preflight"},
      {"show", "Show Okaylight"},
      {"settings", "Settings\u2026"},
      {kEndFocusEntry, "End focus", false},
      {"", ""},
      {"quit", "Quit Okaylight"},
  };
  return entries;
}

// The host's point is used only if it passes all three tests; otherwise the pointer's position is
// taken, and without one the likely tray corner. A report of (0, 0) counts as no position: with
// the pointer at (1900, 12) the result is (1900, 12).
std::optional<Point> click_anchor(Point reported, const Screen& screen) {
  // An empty monitor list, like a missing pointer below, cannot disprove the report, so the test
  // passes.
  const bool on_a_monitor =
      screen.monitors.empty() ||
      std::any_of(screen.monitors.begin(), screen.monitors.end(),
                  [&](const Monitor& m) { return m.geometry.contains(reported.x, reported.y); });
  const bool near_pointer = !screen.pointer || (std::abs(reported.x - screen.pointer->x) <= kPointerSlack &&
                                                std::abs(reported.y - screen.pointer->y) <= kPointerSlack);
  if (reported != Point{0, 0} && on_a_monitor && near_pointer) return reported;
  if (screen.pointer) return screen.pointer;
  return likely_tray_anchor(screen.monitors);
}

// Guesses from the space that panels take from the first monitor, which desktop_screen makes the
// primary one. On a 1920x1080 monitor whose work area is the top 1040 rows, the panel is at the
// bottom and the point is (1919, 1039). With panels on both edges, or neither, the top right
// corner is used.
std::optional<Point> likely_tray_anchor(const std::vector<Monitor>& monitors) {
  if (monitors.empty()) return std::nullopt;
  const Rect& whole = monitors.front().geometry;
  const Rect& area = monitors.front().work_area;
  const bool top_panel = area.y > whole.y;
  const bool bottom_panel = area.y + area.height < whole.y + whole.height;
  const int right = area.x + area.width - 1;
  if (bottom_panel && !top_panel) return Point{right, area.y + area.height - 1};
  return Point{right, area.y};
}

namespace {

// Distance from a point to a rectangle, zero inside; enough to rank monitors.
long distance_to(const Rect& rect, Point p) {
  // The + 1 is there because a rectangle's last column is x + width - 1: for x 0 and width 1920,
  // point 1920 is at distance 1. Values are widened to long before they are subtracted.
  const long dx =
      std::max({0L, static_cast<long>(rect.x) - p.x, static_cast<long>(p.x) - rect.x - rect.width + 1});
  const long dy =
      std::max({0L, static_cast<long>(rect.y) - p.y, static_cast<long>(p.y) - rect.y - rect.height + 1});
  return dx * dx + dy * dy;
}

// Moves `start` as little as needed for [start, start + length) to lie in
// [low, low + room); the low end wins when it cannot fit.
int clamp_span(int start, int length, int low, int room) {
  // A window 400 wide starting at 1800 in a room of 1920 moves to 1520. One 2000 wide gives -80
  // from the inner min and ends at 0. std::clamp would not do, as its bounds would be crossed in
  // that case.
  return std::max(low, std::min(start, low + room - length));
}

}  // namespace

// Centres the window on the anchor, puts it above or level, then moves it into the work area of
// the nearest monitor. For anchor (1900, 1060), a 400x600 window and a 1920x1040 work area at the
// origin, (1700, 460) becomes (1520, 440).
Point place_window(Point anchor, Size window, const std::vector<Monitor>& monitors) {
  // Integer halves truncate toward zero, as C++ division does.
  const int x = anchor.x - window.width / 2;
  // This is tested against the desktop's origin and not the monitor's top edge; on a monitor lower
  // in the layout the clamping below corrects it.
  const int above = anchor.y - window.height;
  Point placed{x, above >= 0 ? above : anchor.y};
  if (monitors.empty()) return placed;
  // A monitor containing the anchor has distance zero, and among equals the first in the list
  // wins.
  const auto nearest =
      std::min_element(monitors.begin(), monitors.end(), [&](const Monitor& a, const Monitor& b) {
        return distance_to(a.geometry, anchor) < distance_to(b.geometry, anchor);
      });
  const Rect& area = nearest->work_area;
  placed.x = clamp_span(placed.x, window.width, area.x, area.width);
  placed.y = clamp_span(placed.y, window.height, area.y, area.height);
  return placed;
}

// Without a display the result has neither monitors nor a pointer, and the placement functions
// accept both being absent.
Screen desktop_screen() {
  Screen screen;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return screen;
  // GDK reports scaled units, while placement works in physical pixels: 1280x720 at scale 2
  // becomes 2560x1440.
  const auto physical = [](const GdkRectangle& r, int scale) {
    return Rect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
  };
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry{};
    GdkRectangle work_area{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const Monitor entry{physical(geometry, scale), physical(work_area, scale)};
    if (monitor == primary) {
      // The primary monitor goes to the front because likely_tray_anchor looks only there. If GDK
      // names none, its own order stays.
      screen.monitors.insert(screen.monitors.begin(), entry);
    } else {
      screen.monitors.push_back(entry);
    }
  }
#ifdef GDK_WINDOWING_WAYLAND
  // Wayland tells a client where the pointer is over its own windows only.
  if (GDK_IS_WAYLAND_DISPLAY(display)) return screen;
#endif
  // Under XWayland X11 knows the pointer only over X11 windows: elsewhere
  // it is where it last left one of them.
  if (in_wayland_session()) return screen;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer) {
    GdkScreen* on = nullptr;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, &on, &x, &y);
    const int scale = on ? gdk_window_get_scale_factor(gdk_screen_get_root_window(on)) : 1;
    if (on) screen.pointer = Point{x * scale, y * scale};
  }
  return screen;
}

GObjectPtr<GdkPixbuf> decode_image(TrayImage image) {
  GError* raw = nullptr;
  GObjectPtr<GInputStream> stream(g_resource_open_stream(okaylight_tray_get_resource(), resource_path(image),
                                                         G_RESOURCE_LOOKUP_FLAGS_NONE, &raw));
  GErrorPtr error(raw);
  if (!stream) {
    g_warning("status item: no image %s: %s", resource_path(image), error_message(error));
    return nullptr;
  }
  raw = nullptr;
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_stream(stream.get(), nullptr, &raw));
  error.reset(raw);
  if (!pixbuf)
    g_warning("status item: the image %s does not decode: %s", resource_path(image), error_message(error));
  return pixbuf;
}

// Rows are found through the stride, since a pixbuf may pad them beyond width times channels.
ArgbPixmap to_argb(GdkPixbuf* image) {
  ArgbPixmap out;
  out.width = gdk_pixbuf_get_width(image);
  out.height = gdk_pixbuf_get_height(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const bool alpha = gdk_pixbuf_get_has_alpha(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guint8* pixels = gdk_pixbuf_read_pixels(image);
  out.argb.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  for (int y = 0; y < out.height; ++y) {
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < out.width; ++x) {
      const guint8* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      // Moves alpha to the front: R, G, B, A of 10, 200, 30, 255 becomes 255, 10, 200, 30. An
      // image without alpha is written as opaque.
      out.argb.insert(out.argb.end(), {alpha ? p[3] : guint8{255}, p[0], p[1], p[2]});
    }
  }
  return out;
}

// Adding half the height rounds the scaled width to the nearest pixel: a 512x256 image at height
// 32 becomes 64 wide. The sizes below kSmallMarkBelow come out square instead.
std::vector<ArgbPixmap> tray_pixmaps(GdkPixbuf* image) {
  std::vector<ArgbPixmap> pixmaps;
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  for (const int size : kTraySizes) {
    // Height fixed, width keeping the aspect ratio.
    const int scaled_width = std::max(1, (size * width + height / 2) / height);
    GObjectPtr<GdkPixbuf> scaled =
        size < kSmallMarkBelow
            ? draw_small_mark(image, size)
            : GObjectPtr<GdkPixbuf>(gdk_pixbuf_scale_simple(image, scaled_width, size, GDK_INTERP_BILINEAR));
    // A size that fails is left out and the others are still offered.
    if (scaled) pixmaps.push_back(to_argb(scaled.get()));
  }
  return pixmaps;
}

// Accepts a plain decimal number that fits an unsigned int: "1500" gives 1500, while null, an
// empty text, "-1" and "1500ms" give the default. Zero is accepted and ends the wait at once.
unsigned host_grace_ms(const char* configured) {
  guint64 value = 0;
  if (configured && g_ascii_string_to_unsigned(configured, 10, 0, G_MAXUINT, &value, nullptr))
    return static_cast<unsigned>(value);
  return kHostGraceMs;
}

Notice no_host_notice(const std::optional<std::string>& shortcut) {
  std::string body =
      "This desktop shows no tray icons. To open Okaylight, start it again from your applications";
  body += shortcut ? ", or press " + *shortcut + "." : ".";
  body +=
      " For a shortcut of your own, have your desktop run \"okaylight --show\", \"okaylight --preflight\" or"
      " \"okaylight --settings\".";
  return {"Okaylight is running", body};
}

namespace {

// The user was told: the notice is not given again, at any later start.
void remember_notice(Tray& tray) {
  // A plain boolean is never refused by the store.
  if (KvStore* settings = tray.links.settings()) (void)settings->set(kNoHostNoticeKey, true);
}

// The window itself is then the sign that the application runs, with the
// notice in it.
void tell_in_window(Tray& tray, const Notice& notice) {
  show_window(tray);
  if (tray.links.notice_in_window) tray.links.notice_in_window(notice.body);
  remember_notice(tray);
}

}  // namespace

void on_host_grace_over(Tray& tray) {
  if (!tray.item || tray.item->has_host()) return;
  KvStore* settings = tray.links.settings();
  // Only a stored true silences the notice; without a settings store it is given at each start
  // that finds no host.
  if (settings && settings->get(kNoHostNoticeKey) == Json(true)) return;
  // Copied into the callback below, because the answer may come after this function has returned.
  const Notice notice = no_host_notice(tray.links.shortcut_label());
  g_printerr("okaylight: no tray host on this desktop. %s\n", notice.body.c_str());
  if (!tray.links.notify) return tell_in_window(tray, notice);
  // Only a notification the service took counts as telling the user: one
  // that refuses or never answers leaves it to the window.
  tray.links.notify(notice, [&tray, notice](bool told) {
    if (told) {
      remember_notice(tray);
    } else {
      tell_in_window(tray, notice);
    }
  });
}

// The handlers and the timer keep a reference to `tray`, so it must stay at its address while they
// exist. On failure tray.item is left as it was.
Status create(Tray& tray, unsigned host_grace) {
  StatusItem::Handlers handlers{
      .activate =
          [&tray](int x, int y) {
            on_item_click(tray, ClickKind::Left, Point{x, y});
          },
      .other_click =
          [&tray](int x, int y) {
            on_item_click(tray, ClickKind::Other, Point{x, y});
          },
      .menu_choice = [&tray](std::string_view id) { on_menu_choice(tray, id); },
  };
  auto item = make_status_item(kTrayId, kProductName, menu_entries(), std::move(handlers));
  if (!item) return failure(item.error());
  auto notifier = std::move(item).value();
  // Without our own image the application's icon stands in.
  const auto* icon = pixmaps_for(tray, TrayImage::Default);
  notifier->set_icon(icon ? *icon : std::vector<ArgbPixmap>{}, kAppId);
  notifier->set_tooltip(std::string(kInitialTooltip));
  tray.item = std::move(notifier);
  // The watcher's presence is learnt only once the main loop runs, so asking for a host right here
  // would be too early.
  tray.host_wait.reset(g_timeout_source_new(host_grace));
  g_source_set_callback(
      tray.host_wait.get(),
      +[](gpointer data) -> gboolean {
        on_host_grace_over(*static_cast<Tray*>(data));
        return G_SOURCE_REMOVE;
      },
      &tray, nullptr);
  g_source_attach(tray.host_wait.get(), nullptr);
  return success();
}

Status set_tray_state(Tray& tray, const std::string& state) {
  const auto look = look_for_state(state);
  if (!tray.item) return failure("tray not found");
  // Kept so that set_next_call can rebuild the tooltip without a new state from the page.
  tray.state = state;
  // An image that does not decode leaves the old one in place.
  if (const auto* image = pixmaps_for(tray, look.image)) tray.item->set_icon(*image, kAppId);
  tray.item->set_tooltip(tooltip_text(look.tooltip, tray.next_call));
  return success();
}

// "Okaylight: you're ready" with the label "Standup 10:00" gives "Okaylight: you're ready ·
// Standup 10:00".
std::string tooltip_text(std::string_view state_tooltip, const std::optional<std::string>& next_call) {
  std::string text(state_tooltip);
  if (next_call) text += " \u00b7 " + *next_call;
  return text;
}

// The label is stored even before there is an item, and the next set_tray_state uses it. An empty
// optional removes the suffix.
void set_next_call(Tray& tray, std::optional<std::string> label) {
  tray.next_call = std::move(label);
  if (tray.item) tray.item->set_tooltip(tooltip_text(look_for_state(tray.state).tooltip, tray.next_call));
}

void show_window(Tray& tray) {
  WindowControl& window = tray.links.window;
  // Asked for on each showing, as monitors and panels can change in between.
  const auto monitors = tray.links.screen().monitors;
  // Before the first click on the icon, where the tray most likely is.
  if (const auto anchor = tray.item_anchor ? tray.item_anchor : likely_tray_anchor(monitors)) {
    const auto placed = place_window(*anchor, tray.links.window_size(), monitors);
    // Moved before it is shown, so that it does not first appear at its old place.
    window.move(placed.x, placed.y);
  }
  window.show();
  window.focus();
}

void toggle_window(Tray& tray) {
  if (tray.links.window.is_visible()) {
    tray.links.window.hide();
    return;
  }
  show_window(tray);
}

void show_end_focus(Tray& tray, bool shown) {
  if (tray.item) tray.item->set_entry_visible(kEndFocusEntry, shown);
}

// The anchor is stored before the toggle because show_window reads it. If no point can be found,
// the earlier anchor stays.
void on_item_click(Tray& tray, ClickKind kind, Point reported) {
  const auto anchor = click_anchor(reported, tray.links.screen());
  if (anchor) tray.item_anchor = *anchor;
  if (kind == ClickKind::Left) toggle_window(tray);
}

// An id that is not listed here is ignored. Ending focus does not bring up the window.
void on_menu_choice(Tray& tray, std::string_view id) {
  if (id == "show") {
    show_window(tray);
  } else if (id == "quit") {
    tray.links.quit();
  } else if (id == "run") {
    show_then_emit(tray, "run-preflight");
  } else if (id == "settings") {
    show_then_emit(tray, "open-settings");
  } else if (id == kEndFocusEntry && tray.links.end_focus) {
    tray.links.end_focus();
  }
}

}  // namespace okaylight::tray
