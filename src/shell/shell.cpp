#include "shell.hpp"

#include <glib-unix.h>

#include <csignal>
#include <utility>

#include "app_info.hpp"

namespace okaylight {

namespace {

GObjectPtr<GtkApplication> make_application(GApplicationFlags flags) {
  return GObjectPtr<GtkApplication>(gtk_application_new(kAppId, flags));
}

}  // namespace

Shell::Shell() : application_(make_application(G_APPLICATION_DEFAULT_FLAGS)) {}

Shell::~Shell() = default;

void Shell::set_call_handler(PageView::CallHandler handler) { call_handler_ = std::move(handler); }

void Shell::set_setup_step(SetupStep step) { setup_step_ = std::move(step); }

void Shell::set_show_window(std::function<void()> show_window) { show_window_ = std::move(show_window); }

int Shell::run(AppContext context) {
  context_.emplace(std::move(context));
  GError* raw = nullptr;
  if (!g_application_register(G_APPLICATION(application_.get()), nullptr, &raw)) {
    GErrorPtr error(raw);
    g_printerr("okaylight: running without the single-instance guard: %s\n", error_message(error));
    // Without a guard this copy simply runs on its own.
    application_ = make_application(G_APPLICATION_NON_UNIQUE);
    raw = nullptr;
    if (!g_application_register(G_APPLICATION(application_.get()), nullptr, &raw)) {
      GErrorPtr again(raw);
      g_printerr("error while running %s: %s\n", kProductName, error_message(again));
      return 101;
    }
  }
  GApplication* application = G_APPLICATION(application_.get());
  if (g_application_get_is_remote(application)) {
    // Another copy runs: g_application_run hands it the activation (it
    // shows its window) and returns without creating anything here.
    return g_application_run(application, 0, nullptr);
  }

  g_signal_connect(application, "activate", G_CALLBACK(on_activate), this);
  // A polite stop from the system ends the loop normally, so pending
  // settings are still written.
  const guint term = g_unix_signal_add(SIGTERM, on_stop_signal, this);
  const guint interrupt = g_unix_signal_add(SIGINT, on_stop_signal, this);
  // The application lives in its status item, not in its window.
  g_application_hold(application);
  const int status = g_application_run(application, 0, nullptr);
  g_source_remove(term);
  g_source_remove(interrupt);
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
  page_->load();
  if (setup_step_) {
    Status set_up = setup_step_(*this);
    if (!set_up) fail(set_up.error());
  }
}

void Shell::fail(const std::string& message) {
  g_printerr("okaylight: %s\n", message.c_str());
  exit_status_ = 101;
  g_application_quit(G_APPLICATION(application_.get()));
}

gboolean Shell::on_stop_signal(gpointer self) {
  static_cast<Shell*>(self)->quit();
  return G_SOURCE_CONTINUE;
}

void Shell::emit(const std::string& event, const Json& payload) {
  if (page_) page_->emit(event, payload);
}

void Shell::quit() { g_application_quit(G_APPLICATION(application_.get())); }

}  // namespace okaylight
