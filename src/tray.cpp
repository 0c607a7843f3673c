/*
 * Puts a status item in the desktop's tray and ties it to the application window. create builds
 * the item, whose handlers turn clicks and menu choices into showing, hiding or quitting, or into
 * events to emit; set_tray_state maps a state text to a tooltip and image, and fails until the
 * item exists. Everything works on one shared Tray, which also caches the decoded pixmaps. A click
 * records its position before the window is shown, because placement reads it back.
 */
#include "tray.hpp"

#include <array>

#include <gio/gio.h>

#include "app_info.hpp"

// The status images, compiled in by glib-compile-resources.
GResource* okaylight_tray_get_resource();

namespace okaylight::tray {
namespace {

// Sizes that panels ask for; the host picks the closest.
constexpr std::array kTraySizes{16, 22, 24, 32, 48, 64};

const char* resource_path(TrayImage image) {
  switch (image) {
    case TrayImage::Notes:
      return "/app/okaylight/tray/notes.png";
    case TrayImage::NotReady:
      return "/app/okaylight/tray/not-ready.png";
    case TrayImage::Default:
      break;
  }
  return "/app/okaylight/tray/default.png";
}

// The image as pixmaps, decoded on first use; none while it does not decode.
const std::vector<ArgbPixmap>* pixmaps_for(Tray& tray, TrayImage image) {
  auto& cached = tray.pixmaps[static_cast<std::size_t>(image)];
  if (!cached) {
    const auto decoded = decode_image(image);
    if (!decoded) return nullptr;
    cached = tray_pixmaps(decoded.get());
  }
  // Points into the tray's own cache, so the result must not outlive the tray.
  return &*cached;
}

// Moves the window before showing it, so that it does not appear in one place and jump to another.
// Without a size or a recorded click it is shown where it already is.
void show_window_now(Tray& tray) {
  if (!tray.window) return;
  const auto size = tray.window_outer_size ? tray.window_outer_size() : std::nullopt;
  if (size) {
    if (const auto point = place_under(tray.item_rect.get(), *size)) tray.window->move(point->x, point->y);
  }
  tray.window->show();
  tray.window->focus();
}

void show_then_emit(Tray& tray, const char* event) {
  show_window_now(tray);
  if (tray.emit) tray.emit(event);
}

}  // namespace

TrayLook look_for_state(std::string_view state) {
  if (state == "ready") return {"Okaylight: you're ready", TrayImage::Default};
  if (state == "checking") return {"Okaylight: checking\u2026", TrayImage::Default};
  if (state == "ready-with-notes") return {"Okaylight: ready, with notes", TrayImage::Notes};
  if (state == "not-ready") return {"Okaylight: one thing to fix", TrayImage::NotReady};
  return {kInitialTooltip, TrayImage::Default};
}

// The ids must match the strings that on_menu_choice compares.
const std::vector<MenuEntry>& menu_entries() {
  static const std::vector<MenuEntry> entries{
      {"run", "Run Preflight"},
      {"show", "Show Okaylight"},
      {"settings", "Settings\u2026"},
      {"", ""},
      {"quit", "Quit Okaylight"},
  };
  return entries;
}

// Centres the window on the item and puts it above when there is room. For a click at (1000, 1060)
// and a 400 by 600 window, x is 1000 - 200 = 800 and y is 1060 - 600 = 460. With the click at y 10
// the top would be -590, so y stays 10.
std::optional<Point> place_under(const std::optional<Rect>& item, Size window) {
  if (!item) return std::nullopt;
  // Integer halves truncate toward zero, as C++ division does.
  const int x = item->x + item->width / 2 - window.width / 2;
  const int above = item->y - window.height;
  return Point{x, above >= 0 ? above : item->y};
}

void ItemRect::record(Rect rect) {
  std::lock_guard lock(mutex_);
  rect_ = rect;
}

std::optional<Rect> ItemRect::get() const {
  std::lock_guard lock(mutex_);
  return rect_;
}

GObjectPtr<GdkPixbuf> decode_image(TrayImage image) {
  GError* raw = nullptr;
  GObjectPtr<GInputStream> stream(g_resource_open_stream(okaylight_tray_get_resource(), resource_path(image),
                                                         G_RESOURCE_LOOKUP_FLAGS_NONE, &raw));
  GErrorPtr error(raw);
  if (!stream) return nullptr;
  // GLib expects a null error pointer on entry, and `error` already owns whatever the first call
  // reported.
  raw = nullptr;
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_stream(stream.get(), nullptr, &raw));
  error.reset(raw);
  return pixbuf;
}

GObjectPtr<GdkPixbuf> status_icon() { return decode_image(TrayImage::Default); }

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
    // Rows are stepped by stride because they may end in padding bytes; width times channels could
    // land inside the previous row.
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < out.width; ++x) {
      const guint8* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      // Moves alpha to the front: the RGBA bytes 10, 20, 30, 40 become 40, 10, 20, 30. An image
      // without alpha gets 255, fully opaque.
      out.argb.insert(out.argb.end(), {alpha ? p[3] : guint8{255}, p[0], p[1], p[2]});
    }
  }
  return out;
}

std::vector<ArgbPixmap> tray_pixmaps(GdkPixbuf* image) {
  std::vector<ArgbPixmap> pixmaps;
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  // Adding half the height rounds the width to nearest: a 50 by 64 image at size 16 gives (800 +
  // 32) / 64 = 13. The minimum of 1 keeps a very narrow image from scaling to no width.
  for (const int size : kTraySizes) {
    // Height fixed, width keeping the aspect ratio.
    const int scaled_width = std::max(1, (size * width + height / 2) / height);
    GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(image, scaled_width, size, GDK_INTERP_BILINEAR));
    if (scaled) pixmaps.push_back(to_argb(scaled.get()));
  }
  return pixmaps;
}

Status create(Tray& tray) {
  // The handlers hold a reference to `tray`, so it must stay in place while the item can call
  // them. A click arrives as a bare point, hence the zero width and height.
  StatusNotifier::Handlers handlers{
      .activate = [&tray](int x, int y) { on_item_click(tray, ClickKind::Left, Rect{x, y, 0, 0}); },
      .other_click = [&tray](int x, int y) { on_item_click(tray, ClickKind::Other, Rect{x, y, 0, 0}); },
      .menu_choice = [&tray](std::string_view id) { on_menu_choice(tray, id); },
  };
  auto item = StatusNotifier::create(kTrayId, kProductName, menu_entries(), std::move(handlers));
  if (!item) return failure(item.error());
  auto notifier = std::move(item).value();
  // Without our own image the application's icon stands in.
  const auto* icon = pixmaps_for(tray, TrayImage::Default);
  notifier->set_icon(icon ? *icon : std::vector<ArgbPixmap>{}, kAppId);
  notifier->set_tooltip(std::string(kInitialTooltip));
  // Stored last, so a failed creation leaves tray.item as it was.
  tray.item = std::move(notifier);
  return success();
}

Status set_tray_state(Tray& tray, const std::string& state) {
  const auto look = look_for_state(state);
  if (!tray.item) return failure("tray not found");
  // An image that does not decode leaves the old one in place.
  if (const auto* image = pixmaps_for(tray, look.image)) tray.item->set_icon(*image, kAppId);
  tray.item->set_tooltip(std::string(look.tooltip));
  return success();
}

// Runs at once when the caller can own the main context, otherwise later on the thread that runs
// it, so `tray` must still exist then.
void show_window(Tray& tray) {
  g_main_context_invoke(
      tray.main_context,
      +[](gpointer data) -> gboolean {
        show_window_now(*static_cast<Tray*>(data));
        return G_SOURCE_REMOVE;
      },
      &tray);
}

void toggle_window(Tray& tray) {
  if (!tray.window) return;
  if (tray.window->is_visible()) {
    tray.window->hide();
    return;
  }
  show_window_now(tray);
}

void on_item_click(Tray& tray, ClickKind kind, Rect rect) {
  tray.item_rect.record(rect);
  // Other clicks only update the position that a later showing uses.
  if (kind == ClickKind::Left) toggle_window(tray);
}

// An id that matches no branch does nothing.
void on_menu_choice(Tray& tray, std::string_view id) {
  if (id == "show") {
    show_window_now(tray);
  } else if (id == "quit") {
    if (tray.quit) tray.quit();
  } else if (id == "run") {
    show_then_emit(tray, "run-preflight");
  } else if (id == "settings") {
    show_then_emit(tray, "open-settings");
  }
}

}  // namespace okaylight::tray
