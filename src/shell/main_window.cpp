#include "shell/main_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace okaylight {

bool tiling_session(const std::function<const char*(const char*)>& variable) {
  // Compositors that tell their clients where their control socket is.
  for (const char* socket : {"SWAYSOCK", "I3SOCK", "HYPRLAND_INSTANCE_SIGNATURE", "NIRI_SOCKET"}) {
    const char* value = variable(socket);
    if (value && *value) return true;
  }
  // XDG_CURRENT_DESKTOP is a colon-separated list, compared without case.
  static constexpr std::array<std::string_view, 9> kTiling{"sway",  "i3",    "hyprland", "river", "niri",
                                                           "bspwm", "qtile", "dwm",      "xmonad"};
  const char* desktops = variable("XDG_CURRENT_DESKTOP");
  if (!desktops) return false;
  const std::string_view list = desktops;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string_view name = list.substr(start, end - start);
    for (const std::string_view tiling : kTiling) {
      if (name.size() == tiling.size() && g_ascii_strncasecmp(name.data(), tiling.data(), name.size()) == 0)
        return true;
    }
    start = end + 1;
  }
  return false;
}

namespace {

int scaled_side(int side, double scale, int limit) {
  const int grown = static_cast<int>(std::lround(side * scale));
  return std::max(1, limit > 0 ? std::min(grown, limit) : grown);
}

}  // namespace

WindowSize scaled_within(WindowSize size, double scale, WindowSize limit) {
  return WindowSize{scaled_side(size.width, scale, limit.width),
                    scaled_side(size.height, scale, limit.height)};
}

namespace {

// Room left around a grown window in the work area for its frame.
constexpr int kFrameAllowance = 40;

// How long a show waits at most for its first frame before the page is
// mapped behind the last frame anyway.
constexpr guint kRevealFallbackMs = 250;

// How long the last frame stays at most over a page loading afresh.
constexpr guint kFreshPageLimitMs = 3000;

gboolean hide_instead_of_closing(GtkWidget*, GdkEvent*, gpointer window) {
  static_cast<MainWindow*>(window)->hide();
  return TRUE;  // the close request is cancelled either way
}

// A line of the window's own over the page, at its foot, hidden until asked.
GtkWidget* make_window_line(const char* text) {
  GtkWidget* line = gtk_label_new(text);
  gtk_label_set_line_wrap(GTK_LABEL(line), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(line), 44);
  gtk_widget_set_no_show_all(line, TRUE);
  gtk_widget_set_halign(line, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(line, GTK_ALIGN_END);
  gtk_widget_set_margin_bottom(line, 24);
  GObjectPtr<GtkCssProvider> style(gtk_css_provider_new());
  gtk_css_provider_load_from_data(style.get(),
                                  "label { background-color: rgba(20, 24, 22, 0.88); color: #ffffff; "
                                  "padding: 8px 14px; border-radius: 8px; }",
                                  -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(line), GTK_STYLE_PROVIDER(style.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return line;
}

}  // namespace

MainWindow::MainWindow(GtkApplication* application, const WindowConfig& config, GtkWidget* content)
    : content_size_{config.width, config.height},
      base_size_{config.width, config.height},
      base_min_size_{config.min_width, config.min_height},
      content_(content) {
  GtkWidget* widget = gtk_application_window_new(application);
  // GTK owns toplevels; this reference keeps ours alive for our lifetime.
  window_ = ref_object(GTK_WINDOW(widget));
  GtkWindow* window = window_.get();
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_role(window, config.label.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  // A dialog floats on tiling window managers and is an ordinary window on
  // stacking ones. Without a parent it stays a top-level window of its own.
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  // Tiling compositors on Wayland see no window types; a fixed size is what
  // makes them float a window. Elsewhere the user may resize it.
  const bool fixed = !config.resizable || tiling_session(g_getenv);
  fixed_size_ = fixed;
  // The minimum holds for the page itself: asked of the window, it would
  // include the client-side border and shadow and let the page shrink.
  gtk_widget_set_size_request(content, fixed ? config.width : config.min_width,
                              fixed ? config.height : config.min_height);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, !fixed);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_focus_on_map(window, TRUE);
  frame_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(frame_), content);
  last_frame_area_ = gtk_drawing_area_new();
  gtk_widget_set_no_show_all(last_frame_area_, TRUE);
  g_signal_connect(last_frame_area_, "draw", G_CALLBACK(&MainWindow::draw_last_frame), this);
  gtk_overlay_add_overlay(GTK_OVERLAY(frame_), last_frame_area_);
  // While the page's web process restarts: whatever the view still shows is
  // not frozen, it is on its way back.
  restarting_ = make_window_line("Okaylight is restarting its window\u2026");
  gtk_overlay_add_overlay(GTK_OVERLAY(frame_), restarting_);
  notice_ = make_window_line("");
  gtk_overlay_add_overlay(GTK_OVERLAY(frame_), notice_);
  gtk_container_add(GTK_CONTAINER(window), frame_);
  gtk_widget_show(content);
  gtk_widget_show(frame_);
  // The window itself stays hidden until someone shows it.
}

MainWindow::~MainWindow() {
  if (close_handler_ != 0) g_signal_handler_disconnect(window_.get(), close_handler_);
  g_signal_handlers_disconnect_by_data(last_frame_area_, this);
}

void MainWindow::show() {
  if (prerender_) prerender_->before_show();
  const bool showing = !is_visible();
  if (showing && page_hooks_.showing) page_hooks_.showing();
  if (showing && last_frame_ && gtk_widget_get_parent(content_) == frame_) {
    gtk_widget_show(last_frame_area_);
    if (fresh_page_) {
      // The page loading afresh is mapped under the frame, so WebKit counts
      // it visible and paints it; a page that never says it has painted
      // (hung, or ended while loading) is shown as it is after a while.
      awaiting_page_ = true;
      schedule_reveal(g_timeout_source_new(kFreshPageLimitMs));
    } else {
      // The page stays unmapped (hidden, to WebKit) until the last frame is
      // on the screen; it loses the keyboard focus meanwhile.
      gtk_widget_set_child_visible(content_, FALSE);
      // A window the desktop maps but never lets paint (iconified at once,
      // on a workspace out of sight) must not keep its page hidden, and its
      // checks held, for good.
      schedule_reveal(g_timeout_source_new(kRevealFallbackMs));
    }
  }
  gtk_widget_show(GTK_WIDGET(window_.get()));
}

void MainWindow::page_released() {
  if (prerender_) prerender_->page_gone();
  fresh_page_ = true;
}

void MainWindow::page_painted() {
  fresh_page_ = false;
  if (!awaiting_page_) return;
  reveal_page();
  last_frame_.reset();
}

void MainWindow::keep_last_frame() {
  last_frame_.reset();
  // Mapped in the shown window or, after a prerender, in the off-screen one.
  GtkWidget* view = content_;
  if (!gtk_widget_get_mapped(view)) return;
  const int width = gtk_widget_get_allocated_width(view);
  const int height = gtk_widget_get_allocated_height(view);
  const int scale = gtk_widget_get_scale_factor(view);
  if (width <= 0 || height <= 0) return;
  // In the screen's pixels; drawn from what WebKit holds for the view while
  // it is shown, without asking the web process.
  CairoSurfacePtr surface(gdk_window_create_similar_image_surface(
      gtk_widget_get_window(view), CAIRO_FORMAT_ARGB32, width * scale, height * scale, scale));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return;
  gtk_widget_draw(view, CairoPtr(cairo_create(surface.get())).get());
  last_frame_ = std::move(surface);
}

gboolean MainWindow::draw_last_frame(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (!window->last_frame_) return FALSE;
  cairo_set_source_surface(cr, window->last_frame_.get(), 0, 0);
  cairo_paint(cr);
  // The page comes back once this frame has gone to the screen: an idle
  // callback runs after the frame clock has finished painting.
  if (!window->awaiting_page_) window->schedule_reveal(g_idle_source_new());
  return FALSE;
}

void MainWindow::schedule_reveal(GSource* source) {
  reveal_ = attach_source(source, &MainWindow::on_reveal, this);
}

gboolean MainWindow::on_reveal(gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // Dropping the source from its own callback is safe: GLib holds it until
  // the dispatch is over.
  window->reveal_page();
  window->last_frame_.reset();
  return G_SOURCE_REMOVE;
}

void MainWindow::reveal_page() {
  reveal_.reset();
  awaiting_page_ = false;
  if (!gtk_widget_get_visible(last_frame_area_)) return;
  gtk_widget_hide(last_frame_area_);
  // WebKit counts the page visible and repaints it; until that paint has
  // arrived, the screen keeps the last frame.
  gtk_widget_set_child_visible(content_, TRUE);
  if (!gtk_window_get_focus(window_.get())) gtk_widget_grab_focus(content_);
}

void MainWindow::enable_prerender(std::function<void()> tell_page_ended) {
  prerender_.reset();
  stage_.emplace(content_, GTK_CONTAINER(frame_), content_size_.width, content_size_.height);
  OffscreenStage* stage = &*stage_;
  prerender_.emplace(Prerender::Stage{[stage] { stage->lend(); }, [stage] { stage->bring_home(); }},
                     std::move(tell_page_ended));
}

bool MainWindow::prerender() { return prerender_ && prerender_->begin(is_visible()); }

void MainWindow::page_gone() {
  if (prerender_) prerender_->page_gone();
  gtk_widget_show(restarting_);
}

void MainWindow::page_back() { gtk_widget_hide(restarting_); }

void MainWindow::show_notice(const std::string& text) {
  gtk_label_set_text(GTK_LABEL(notice_), text.c_str());
  gtk_widget_show(notice_);
}

void MainWindow::prerendered() {
  if (!prerender_) return;
  // The page painted ahead is what the first show paints at once, however
  // long after the start it comes.
  if (prerender_->lent()) keep_last_frame();
  prerender_->painted();
}

void MainWindow::hide() {
  // Hidden again before the page came back, the window keeps the frame it
  // showed: the page has not painted anything newer.
  if (is_visible() && !gtk_widget_get_visible(last_frame_area_)) keep_last_frame();
  const bool was_visible = is_visible();
  gtk_widget_hide(GTK_WIDGET(window_.get()));
  gtk_widget_hide(notice_);
  reveal_page();
  if (was_visible && page_hooks_.hidden) page_hooks_.hidden();
}

void MainWindow::focus() {
  // Presenting a hidden window shows it: through show(), so a prerender
  // ends first and the page hears that it is really shown.
  if (!is_visible()) show();
  GtkWindow* window = window_.get();
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  guint32 time = gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
  // Without the event that caused it, window managers treat a focus request
  // as stealing; the server's current time makes it a fresh request.
  if (time == GDK_CURRENT_TIME && native && GDK_IS_X11_WINDOW(native)) time = gdk_x11_get_server_time(native);
#endif
  gtk_window_present_with_time(window, time);
}

void MainWindow::move(int x, int y) {
  GtkWindow* window = window_.get();
  // gtk_window_move takes logical coordinates.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  gtk_window_move(window, x / scale, y / scale);
}

bool MainWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_.get())); }

void MainWindow::start_dragging() {
  GtkWidget* widget = GTK_WIDGET(window_.get());
  GdkWindow* native = gtk_widget_get_window(widget);
  if (!native) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(native));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_.get(), GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
}

void MainWindow::make_accessory() {
  gtk_window_set_skip_taskbar_hint(window_.get(), TRUE);
  gtk_window_set_skip_pager_hint(window_.get(), TRUE);
}

void MainWindow::hide_title_bar() {
  // A title bar widget makes GTK draw the decorations itself; an empty one
  // that is never shown takes no room.
  GtkWidget* empty = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_no_show_all(empty, TRUE);
  gtk_window_set_titlebar(window_.get(), empty);
}

void MainWindow::hide_on_close() {
  if (close_handler_ == 0) {
    close_handler_ =
        g_signal_connect(window_.get(), "delete-event", G_CALLBACK(hide_instead_of_closing), this);
  }
}

void MainWindow::scale_to_text(double scale) {
  GtkWindow* window = window_.get();
  GtkWidget* widget = GTK_WIDGET(window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* native = gtk_widget_get_window(widget);
  GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  WindowSize limit;
  if (monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // The size asked for is the page's; the client-side shadow or the
    // window manager's frame comes on top and must fit too.
    limit = WindowSize{area.width - kFrameAllowance, area.height - kFrameAllowance};
  }
  const WindowSize size = scaled_within(base_size_, scale, limit);
  const WindowSize minimum = scaled_within(base_min_size_, scale, limit);
  gtk_widget_set_size_request(content_, fixed_size_ ? size.width : minimum.width,
                              fixed_size_ ? size.height : minimum.height);
  gtk_window_set_default_size(window, size.width, size.height);
  gtk_window_resize(window, size.width, size.height);
  content_size_ = size;
  // A page painted ahead is painted at the size it will be shown at.
  if (stage_) stage_->resize(size.width, size.height);
}

WindowSize MainWindow::placed_size() const {
  GtkWindow* window = window_.get();
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return WindowSize{width * scale, height * scale};
}

}  // namespace okaylight
