#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "base/glib_ptr.hpp"
#include "base/window_control.hpp"
#include "shell/prerender.hpp"

namespace okaylight {

// How the one window is made.
struct WindowConfig {
  std::string label = "main";
  std::string title = "Okaylight";
  int width = 420;
  int height = 660;
  // The smallest the page may get; the window's border and shadow come on top.
  int min_width = 380;
  int min_height = 520;
  bool always_on_top = true;
  bool skip_taskbar = true;
  bool resizable = true;
};

// Whether the session's window manager tiles windows. Tiling managers float
// a dialog (X11) or a window of fixed size (Wayland), and the small window
// only makes sense floating. `variable` reads the environment.
bool tiling_session(const std::function<const char*(const char*)>& variable);

struct WindowSize {
  int width = 0;
  int height = 0;
};

// `size` grown by `scale`, each side at most `limit`'s (the monitor's work
// area; a side of 0 or less sets no limit) and never below 1.
WindowSize scaled_within(WindowSize size, double scale, WindowSize limit);

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

// The window "main" that hosts the page. Created hidden, centred, never
// destroyed while the process runs. Main thread only.
//
// WebKit lets go of what it painted once the window has been hidden some
// 10 s, and the next show then waits while the web process repaints the
// whole page before the window shows anything. So the window keeps its own
// copy of the page's last frame when it is hidden, shows that copy in the
// first frame of the next show and only then maps the page, which WebKit
// repaints behind it; the copy is dropped as soon as the page is back.
// After the page was let go, the copy stays over the page loading afresh
// until that page has painted.
class MainWindow final : public WindowControl {
 public:
  MainWindow(GtkApplication* application, const WindowConfig& config, GtkWidget* content);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void show() override;
  void hide() override;
  void focus() override;
  void move(int x, int y) override;
  bool is_visible() const override;
  void start_dragging() override;
  bool prerender() override;
  void prerendered() override;

  // Lets the page ask to be painted once while the window is hidden;
  // `tell_page_ended` tells the page that a prerender it was granted is
  // over (the window is about to be shown). Without it no prerender runs.
  void enable_prerender(std::function<void()> tell_page_ended);
  // The page's web process ended (see Prerender::page_gone): a line over
  // the page says it is restarting until page_back().
  void page_gone();
  void page_back();
  // What the window tells the page's keeper: `showing` runs before each
  // show maps the window, `hidden` after each hide.
  struct PageHooks {
    std::function<void()> showing;
    std::function<void()> hidden;
  };
  void set_page_hooks(PageHooks hooks) { page_hooks_ = std::move(hooks); }
  // Whether the page is lent to the off-screen window now.
  bool prerendering() const { return prerender_ && prerender_->lent(); }
  // The page was let go on purpose: a prerender it was granted is over,
  // and until the page loaded afresh has painted (page_painted), a show
  // keeps the last frame over it.
  void page_released();
  void page_painted() override;
  // A line over the page that stays until the window is hidden.
  void show_notice(const std::string& text);

  // Keeps the window out of the task bar and the pager: the application
  // lives in its status item.
  void make_accessory();
  // Replaces the window manager's title bar with nothing: the page draws
  // its own title strip, which drags and closes; resize edges and shadow
  // stay (client-side decorations).
  void hide_title_bar();
  // Every close request hides the window instead of closing it.
  void hide_on_close();

  // The size that move() places, in the screen's physical pixels: the
  // window without the client-side shadow around it, which may lie off
  // the screen. Known before the window is first shown.
  WindowSize placed_size() const;

  // Grows the window, and the smallest size of its page, by the desktop's
  // text scale (the page is zoomed by as much), within the work area of the
  // monitor the window is on: larger text gets as much room as it had at 1.
  void scale_to_text(double scale);

 private:
  static gboolean draw_last_frame(GtkWidget* area, cairo_t* cr, gpointer self);
  static gboolean on_reveal(gpointer self);
  // Maps the page when `source` fires, in place of any earlier such source.
  void schedule_reveal(GSource* source);
  void keep_last_frame();
  void reveal_page();

  WindowSize content_size_;
  // The sizes asked for at a text scale of 1.
  WindowSize base_size_;
  WindowSize base_min_size_;
  bool fixed_size_ = false;
  GObjectPtr<GtkWindow> window_;
  GtkWidget* content_;
  // Holds the content and, over it for the first frame of a show, the
  // content's last frame. Owned by the window.
  GtkWidget* frame_ = nullptr;
  GtkWidget* last_frame_area_ = nullptr;
  GtkWidget* restarting_ = nullptr;
  GtkWidget* notice_ = nullptr;
  CairoSurfacePtr last_frame_;
  // Maps the page once the last frame is on the screen.
  GSourcePtr reveal_;
  PageHooks page_hooks_;
  // Since the page was let go, until its successor has painted.
  bool fresh_page_ = false;
  // The page under the last frame loads afresh: it is mapped already, and
  // the frame stays until it says it has painted.
  bool awaiting_page_ = false;
  // The stage goes after the prerender that moves content on it.
  std::optional<OffscreenStage> stage_;
  std::optional<Prerender> prerender_;
  gulong close_handler_ = 0;
};

}  // namespace okaylight
