#include "shell/shell.hpp"

#include <malloc.h>

#include <utility>

#include "base/app_info.hpp"

namespace okaylight {

namespace {

GObjectPtr<GtkApplication> make_application(GApplicationFlags flags) {
  return GObjectPtr<GtkApplication>(gtk_application_new(kAppId, flags));
}

}  // namespace

Shell::Shell() : application_(make_application(G_APPLICATION_DEFAULT_FLAGS)) {}

Shell::~Shell() {
  // The connection is shared and outlives the shell.
  if (bus_closed_handler_ != 0) g_signal_handler_disconnect(bus_.get(), bus_closed_handler_);
  // The view outlives the window it reports to.
  if (page_gone_handler_ != 0) g_signal_handler_disconnect(page_->widget(), page_gone_handler_);
}

void Shell::set_call_handler(PageView::CallHandler handler) { call_handler_ = std::move(handler); }

void Shell::set_setup_step(SetupStep step) { setup_step_ = std::move(step); }

void Shell::set_show_window(std::function<void()> show_window) { show_window_ = std::move(show_window); }

void Shell::set_action_handler(std::function<void(RemoteAction)> handler) {
  action_handler_ = std::move(handler);
}

void Shell::add_actions() {
  for (const RemoteAction action : {RemoteAction::Preflight, RemoteAction::Show, RemoteAction::Settings}) {
    const std::string name(action_name(action));
    GObjectPtr<GSimpleAction> entry(g_simple_action_new(name.c_str(), nullptr));
    g_signal_connect(entry.get(), "activate", G_CALLBACK(+[](GSimpleAction* self, GVariant*, gpointer shell) {
                       const auto wanted = action_named(g_action_get_name(G_ACTION(self)));
                       auto* owner = static_cast<Shell*>(shell);
                       if (wanted && owner->action_handler_) owner->action_handler_(*wanted);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(entry.get()));
  }
}

// Hands the action to the copy that owns the bus name and ends this one.
int Shell::ask_running_copy(RemoteAction action) {
  GApplication* application = G_APPLICATION(application_.get());
  const std::string name(action_name(action));
  if (!g_action_group_has_action(G_ACTION_GROUP(application), name.c_str())) {
    g_printerr("okaylight: the running copy does not know --%s\n", name.c_str());
    return 1;
  }
  g_action_group_activate_action(G_ACTION_GROUP(application), name.c_str(), nullptr);
  // g_application_run sends what is queued and leaves the bus cleanly; the
  // handled local options keep it from activating the running copy as well
  // (every action shows the window itself, so that would show it twice).
  g_signal_connect(application, "handle-local-options",
                   G_CALLBACK(+[](GApplication*, GVariantDict*, gpointer) -> gint { return 0; }), nullptr);
  return g_application_run(application, 0, nullptr);
}

int Shell::run(AppContext context, std::optional<RemoteAction> action) {
  context_.emplace(std::move(context));
  start_action_ = action;
  add_actions();
  GError* raw = nullptr;
  if (!g_application_register(G_APPLICATION(application_.get()), nullptr, &raw)) {
    GErrorPtr error(raw);
    g_printerr("okaylight: running without the single-instance guard: %s\n", error_message(error));
    // Without a guard this copy simply runs on its own.
    application_ = make_application(G_APPLICATION_NON_UNIQUE);
    add_actions();
    raw = nullptr;
    if (!g_application_register(G_APPLICATION(application_.get()), nullptr, &raw)) {
      GErrorPtr again(raw);
      g_printerr("error while running %s: %s\n", kProductName, error_message(again));
      return kStartFailedStatus;
    }
  }
  GApplication* application = G_APPLICATION(application_.get());
  if (g_application_get_is_remote(application)) {
    if (action) return ask_running_copy(*action);
    // Another copy runs: g_application_run hands it the activation (it
    // shows its window) and returns without creating anything here.
    return g_application_run(application, 0, nullptr);
  }

  g_signal_connect(application, "activate", G_CALLBACK(on_activate), this);
  quit_when_bus_closes();
  // The application lives in its status item, not in its window.
  g_application_hold(application);
  const int status = g_application_run(application, 0, nullptr);
  if (status != 0 && exit_status_ == 0) {
    g_printerr("error while running %s: exit status %d\n", kProductName, status);
    return status;
  }
  return exit_status_;
}

void Shell::on_activate(GApplication*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  if (!shell->window_) {
    shell->start();
    const auto action = std::exchange(shell->start_action_, std::nullopt);
    if (action && shell->exit_status_ == 0 && shell->action_handler_) shell->action_handler_(*action);
  } else if (shell->show_window_) {
    shell->show_window_();
  } else {
    shell->window_->show();
    shell->window_->focus();
  }
}

void Shell::start() {
  page_ = std::make_unique<PageView>(context_->page_view);
  page_->set_call_handler(call_handler_);
  window_ = std::make_unique<MainWindow>(application_.get(), context_->window, page_->widget());
  window_->enable_prerender([this] { emit("prerender-ended"); });
  text_scale_ = std::make_unique<TextScaleFollower>(gdk_screen_get_default(), gtk_settings_get_default(),
                                                    [this](double scale) { apply_text_scale(scale); });
  apply_text_scale(text_scale_->current());
  // A view lent for a prerender when its web process ends would reload
  // visible: it comes home at once.
  page_gone_handler_ =
      g_signal_connect(page_->widget(), "web-process-terminated",
                       G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                         static_cast<Shell*>(self)->page_down();
                       }),
                       this);
  if (context_->rest_delay) {
    rest_.emplace(
        PageRest::Page{.may_release = [this] { return !window_->is_visible() && !window_->prerendering(); },
                       .release = [this] { page_->release(); },
                       .wake = [this] { page_->reload_now(); }},
        *context_->rest_delay);
  }
  window_->set_page_hooks(MainWindow::PageHooks{.showing =
                                                    [this] {
                                                      if (rest_) rest_->window_shown();
                                                    },
                                                .hidden =
                                                    [this] {
                                                      if (rest_) rest_->window_hidden();
                                                    }});
  page_->load();
  if (setup_step_) {
    Status set_up = setup_step_(*this);
    if (!set_up) fail(set_up.error());
  }
}

void Shell::apply_text_scale(double scale) {
  // The whole page is zoomed, not its text alone: boxes, icons and gaps
  // grow with the words, so the layout the page was drawn for holds, and
  // the window grows by as much to keep its width in page pixels.
  webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(page_->widget()), scale);
  window_->scale_to_text(scale);
}

void Shell::fail(const std::string& message) {
  g_printerr("okaylight: %s\n", message.c_str());
  exit_status_ = kStartFailedStatus;
  g_application_quit(G_APPLICATION(application_.get()));
}

// The session bus ends with the user's session: the tray item, the single
// instance and every remote action go with it, so the program ends as it
// does for SIGTERM rather than as GLib would, with a signal and no word.
void Shell::quit_when_bus_closes() {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_.get()));
  if (!bus) return;
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
  bus_closed_handler_ = g_signal_connect(
      bus, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean peer_vanished, GError*, gpointer self) {
        if (!peer_vanished) return;
        g_printerr("okaylight: the session bus closed; quitting\n");
        static_cast<Shell*>(self)->quit();
      }),
      this);
}

void Shell::emit(const std::string& event, const Json& payload) {
  if (page_) page_events_.emit(event, payload);
}

void Shell::page_ready() {
  page_events_.page_ready();
  if (rest_) rest_->page_ready();
  if (window_) window_->page_back();
}

void Shell::page_settled() {
  if (page_) page_->page_settled();
}

void Shell::page_down() {
  // Events wait for the page; after a crash the first of them wakes it.
  page_events_.page_down(!page_->released());
  if (rest_) rest_->page_down();
  if (page_->released()) {
    // Let go on purpose: nothing is restarting, and the tray keeps the
    // verdict the page last gave it. What the page's end freed in this
    // process goes back to the system rather than waiting in malloc's
    // free lists all day.
    window_->page_released();
    malloc_trim(0);
    return;
  }
  keepsake_.forget();
  window_->page_gone();
  // Nothing checks while the page is down: the tray must not say so.
  if (page_down_handler_) page_down_handler_();
}

void Shell::quit() { g_application_quit(G_APPLICATION(application_.get())); }

}  // namespace okaylight
