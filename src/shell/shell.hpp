#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "base/glib_ptr.hpp"
#include "base/page_keepsake.hpp"
#include "base/result.hpp"
#include "remote_actions/remote_actions.hpp"
#include "shell/app_context.hpp"
#include "shell/main_window.hpp"
#include "shell/page_events.hpp"
#include "shell/page_rest.hpp"
#include "shell/page_view.hpp"
#include "shell/text_scale.hpp"

namespace okaylight {

// The exit status of a start that failed: no display, no application
// context, no registration on the bus, or a setup step that failed.
inline constexpr int kStartFailedStatus = 101;

// The application shell: the single-instance guard, the event loop, the one
// window with the page, and the setup step. Built and run on the main
// thread; everything it calls back runs there too.
class Shell {
 public:
  using SetupStep = std::function<Status(Shell&)>;

  // Builds the application under its unique bus name.
  Shell();
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Answers the page's calls; installed before run().
  void set_call_handler(PageView::CallHandler handler);
  // Runs once, right after the window is created; a failure is fatal.
  void set_setup_step(SetupStep step);
  // What a later launch of the program does to this copy. Until something
  // else is installed: show and focus the window.
  void set_show_window(std::function<void()> show_window);
  // Receives the application's actions ("preflight", "show", "settings"),
  // activated over the session bus by a later launch or by the desktop.
  void set_action_handler(std::function<void(RemoteAction)> handler);

  // Runs until the application quits and returns the exit status. A second
  // launch hands over to the running copy and returns 0 at once: it asks
  // that copy for `action`, or shows its window when there is none. The
  // first copy does `action` itself once it has started.
  int run(AppContext context, std::optional<RemoteAction> action = std::nullopt);

  // The window "main"; null before the shell has created it.
  MainWindow* window() { return window_.get(); }
  // Sends an event to the page (see PageView::emit), held while the page
  // cannot hear it (see PageEvents).
  void emit(const std::string& event, const Json& payload = nullptr);
  // The page listens to events: it has loaded its settings.
  void page_ready();
  // The page works: it got a preflight to a verdict. The next end of its web
  // process reloads it after the shortest delay.
  void page_settled();
  // Told when the page's web process ends, before its reload.
  void set_page_down_handler(std::function<void()> handler) { page_down_handler_ = std::move(handler); }
  // What the page keeps for the page loaded after it was let go; forgotten
  // when the web process ends otherwise.
  PageKeepsake& keepsake() { return keepsake_; }
  // Ends run() with status 0.
  void quit();
  GtkApplication* application() const { return application_.get(); }

 private:
  static void on_activate(GApplication*, gpointer self);
  void quit_when_bus_closes();
  void start();
  void apply_text_scale(double scale);
  void add_actions();
  int ask_running_copy(RemoteAction action);
  void fail(const std::string& message);
  void page_down();

  GObjectPtr<GtkApplication> application_;
  std::optional<AppContext> context_;
  PageView::CallHandler call_handler_;
  SetupStep setup_step_;
  std::function<void()> show_window_;
  std::function<void(RemoteAction)> action_handler_;
  std::optional<RemoteAction> start_action_;
  std::unique_ptr<PageView> page_;
  std::unique_ptr<MainWindow> window_;
  // Zooms the page and grows the window with the desktop's text size; it
  // goes before the two it acts on.
  std::unique_ptr<TextScaleFollower> text_scale_;
  gulong page_gone_handler_ = 0;
  // Lets the page go while the window has long been hidden; absent when
  // the page is to stay (under WebDriver). Declared after the page and the
  // window its timer acts on, so it goes first.
  std::optional<PageRest> rest_;
  PageKeepsake keepsake_;
  std::function<void()> page_down_handler_;
  PageEvents page_events_{
      [this](const std::string& event, const Json& payload) { page_->emit(event, payload); },
      [this] { page_->reload_now(); }};
  int exit_status_ = 0;
  GObjectPtr<GDBusConnection> bus_;
  gulong bus_closed_handler_ = 0;
};

}  // namespace okaylight
