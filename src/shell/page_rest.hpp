#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "base/glib_ptr.hpp"

namespace okaylight {

// How long the window stays hidden before the page's web process is let
// go. WebKit already drops what it painted some 10 s after a hide, so a
// show after that paints the window's copy of the last frame either way;
// within this minute (a glance, a second look at a card) the page is still
// there and answers at once. Past it, the page costs nothing while the user
// is elsewhere: the web process is about two thirds of the program's
// memory, and a show after a rest loads the page again behind the last
// frame in a few hundred milliseconds.
inline constexpr std::chrono::milliseconds kRestDelay{60000};

// The delay in force: `configured` (a positive number of milliseconds, from
// the environment: tests shorten it) or else the default. Under WebDriver,
// which drives a page it expects to stay, no rest unless configured: none
// when nullopt.
std::optional<std::chrono::milliseconds> rest_delay(const char* configured, bool automation);

// Lets the page's web process go once the window has been hidden for the
// delay and the page is loaded and listening; the next show wakes it. The
// page asks to be kept (a prerender under way, say) by answering no to
// `may_release`, and is asked again a delay later. Main thread only.
class PageRest {
 public:
  struct Page {
    // Whether the page may go now.
    std::function<bool()> may_release;
    // Ends the web process without the reload a crash gets.
    std::function<void()> release;
    // Loads the page again if it was let go.
    std::function<void()> wake;
  };

  PageRest(Page page, std::chrono::milliseconds delay);
  ~PageRest();
  PageRest(const PageRest&) = delete;
  PageRest& operator=(const PageRest&) = delete;

  // The window starts hidden.
  void window_hidden();
  // Before the window maps: a page let go is loaded again.
  void window_shown();
  // The page listens to events (loaded anew or reloaded).
  void page_ready();
  // The page's web process ended, let go or not: nothing to let go until
  // the page is back.
  void page_down();

 private:
  static gboolean on_delay(gpointer self);
  void arm();

  Page page_;
  std::chrono::milliseconds delay_;
  bool hidden_ = true;
  bool ready_ = false;
  GSourcePtr timer_;
};

}  // namespace okaylight
