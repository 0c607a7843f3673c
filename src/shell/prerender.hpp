#pragma once

#include <chrono>
#include <functional>

#include <gtk/gtk.h>

#include "base/glib_ptr.hpp"

namespace okaylight {

// The longest the content stays in the off-screen window when the page
// never says it has painted (a page that hangs or was reloaded meanwhile).
inline constexpr std::chrono::milliseconds kPrerenderLimit{5000};

// The log domain of the debug line a finished prerender writes
// (G_MESSAGES_DEBUG=okaylight shows it).
inline constexpr const char* kPrerenderLogDomain = "okaylight";

// Paints the page once while its window is hidden. WebKit lays out and
// paints a page only while its view is mapped, and a page it has never
// painted costs the first show some 100 ms of software painting. A
// prerender lends the view to a window that is never on any screen, so
// the web process does that work at start; the view then goes back into
// the hidden main window. The page asks for it and holds its checks while
// it runs (it is visible to WebKit then); it hears when the prerender is
// over for it: when the window is really shown. Main thread only.
class Prerender {
 public:
  struct Stage {
    // Moves the content into the off-screen window and maps it.
    std::function<void()> lend;
    // Moves the content back into the main window, still hidden.
    std::function<void()> bring_home;
  };

  // `tell_page_ended` tells the page that what it sees next is a real show.
  Prerender(Stage stage, std::function<void()> tell_page_ended,
            std::chrono::milliseconds limit = kPrerenderLimit);
  ~Prerender();
  Prerender(const Prerender&) = delete;
  Prerender& operator=(const Prerender&) = delete;

  // The page asks to be painted; false when the window is visible or a
  // prerender runs already. True: the page counts as prerendering until
  // it is told otherwise.
  bool begin(bool window_visible);
  // The page has painted: the content goes home.
  void painted();
  // The window is about to be shown: the content goes home at once and a
  // page that was granted a prerender hears that it has ended, before the
  // window maps.
  void before_show();
  // The page's web process ended: its view comes home at once, so the
  // reloaded page starts hidden (and may ask again) instead of visible
  // and knowing of no prerender.
  void page_gone();
  // Whether the content is in the off-screen window now.
  bool lent() const { return lent_; }

 private:
  static gboolean on_limit(gpointer self);
  void bring_home();

  Stage stage_;
  std::function<void()> tell_page_ended_;
  std::chrono::milliseconds limit_;
  bool lent_ = false;
  // Granted since the last show: the page holds its checks until told.
  bool granted_ = false;
  GSourcePtr limit_timer_;
};

// The off-screen window the content is lent to: the main window's size,
// so the page is laid out as it will be shown. `home` is the container in
// the main window the content lives in.
class OffscreenStage {
 public:
  OffscreenStage(GtkWidget* content, GtkContainer* home, int width, int height);
  ~OffscreenStage();
  OffscreenStage(const OffscreenStage&) = delete;
  OffscreenStage& operator=(const OffscreenStage&) = delete;

  void lend();
  void bring_home();
  // The main window's new size (it grows with the desktop's text scale).
  void resize(int width, int height);

 private:
  // Moves the content into `to`, keeping it alive across the move.
  void move_content(GtkContainer* to);

  GObjectPtr<GtkWidget> content_;
  GObjectPtr<GtkContainer> home_;
  GObjectPtr<GtkWidget> offscreen_;
};

}  // namespace okaylight
