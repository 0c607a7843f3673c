#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "base/glib_ptr.hpp"
#include "commands/page_calls.hpp"
#include "shell/page_recovery.hpp"

namespace okaylight {

// The page's own origin: the embedded files are served under it.
inline constexpr std::string_view kPageScheme = "okaylight";
inline constexpr std::string_view kPageUrl = "okaylight://localhost/";

// Whether `uri` is a document of the page's own origin.
bool is_own_page(std::string_view uri);

// The script that hands one event to the page's hub: the name and the
// payload as JSON literals, so no text of theirs is ever run as script.
std::string event_script(const std::string& event, const Json& payload);

struct PageViewOptions {
  // WebKit's mock cameras and microphones instead of real devices.
  bool mock_media = false;
  // Let WebKit's WebDriver drive this view.
  bool automation = false;
  // How long the web process may stay unresponsive before it is ended.
  std::chrono::milliseconds unresponsive_limit = kUnresponsiveLimit;
};

// The web view that shows the embedded page: serves the files from memory,
// keeps navigation on the page's origin, grants media capture to the page
// alone, carries the page's calls to `on_call` and delivers events.
// Main thread only.
class PageView {
 public:
  // Answers a call through the reply, at once or later on the main loop.
  using CallHandler = std::function<void(const Json& message, const Reply& reply)>;

  explicit PageView(const PageViewOptions& options);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  void set_call_handler(CallHandler handler) { on_call_ = std::move(handler); }
  void load();
  // See PageRecovery::reload_now and page_settled.
  void reload_now() { recovery_->reload_now(); }
  void page_settled() { recovery_->page_settled(); }
  // See PageRecovery::release and released; reload_now() loads it again.
  void release() { recovery_->release(); }
  bool released() const { return recovery_->released(); }
  // Hands the event to the page's hub; lost when the page has no listener,
  // and a failure is dropped.
  void emit(const std::string& event, const Json& payload);

 private:
  static gboolean on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                          gpointer self);
  static GtkWidget* on_automation_view(WebKitAutomationSession*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

  // The view's own web context (scheme, automation, memory settings); it
  // outlives the view.
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GObjectPtr<WebKitWebView> view_;
  CallHandler on_call_;
  // Reloads the page when its web process ends; goes before the view.
  std::optional<PageRecovery> recovery_;
};

}  // namespace okaylight
