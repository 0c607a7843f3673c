#include "shell/page_view.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "base/app_info.hpp"
#include "shell/embedded_page.hpp"
#include "shell/web_process_module.hpp"

namespace okaylight {

namespace {

constexpr const char* kMessageHandler = "okaylight";

void answer_request(WebKitURISchemeRequest* request, const std::optional<PageFile>& file) {
  static constexpr std::string_view kNotFound = "Not Found";
  GBytesPtr bytes(file ? g_bytes_ref(file->content.get())
                       : g_bytes_new_static(kNotFound.data(), kNotFound.size()));
  const gsize size = g_bytes_get_size(bytes.get());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  const char* type = file ? file->mime_type.c_str() : "text/plain";
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  // Scripts see the type only through the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  if (file) {
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  } else {
    webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  answer_request(request, uri && path && is_own_page(uri) ? find_page_file(path) : std::nullopt);
}

bool view_shows_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && is_own_page(uri);
}

// Nothing leaves the page's origin inside the view: other addresses go
// through `open_external_url`, and no second window is ever opened.
gboolean keep_navigation_home(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && is_own_page(uri)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Camera and microphone (and the device list that goes with them) for the
// page itself; everything else, and every other origin, is denied.
gboolean decide_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  bool media =
      WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request) ||
      (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
       !webkit_user_media_permission_is_for_display_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request)));
  if (media && view_shows_own_page(view)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

constexpr guint kMemoryLimitMiB = 64;
constexpr double kMemoryPollSeconds = 120;

struct MemoryPressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const {
    webkit_memory_pressure_settings_free(settings);
  }
};

// The page's own web context: memory-pressure settings can only be given to
// a new context. A poll every two minutes (each reads all of smaps), caches
// let go above half of the limit, garbage collected above 80 %, never
// killed. In effect only when the user turns WebKit's memory monitor back
// on (base/webkit_environment.cpp); the measurements are in
// docs/performance.md.
GObjectPtr<WebKitWebContext> make_context() {
  std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree> pressure(
      webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kMemoryLimitMiB);
  // Strict first: each threshold must stay on its side of the other.
  webkit_memory_pressure_settings_set_strict_threshold(pressure.get(), 0.8);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure.get(), 0.5);
  webkit_memory_pressure_settings_set_poll_interval(pressure.get(), kMemoryPollSeconds);
  // Persistent website data, as in the default context: the camera and
  // microphone ids the page stores in its settings are derived from a salt
  // WebKit keeps there, and would change at every start otherwise.
  GObjectPtr<WebKitWebContext> context(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure.get(), nullptr)));
  // One local page: no memory cache of loaded resources (they come from
  // the binary anyway) and the smallest of WebKit's other caches.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Keeps the page's camera preview and sounds from being published as a
  // media player (src/web_process/).
  if (const auto modules = web_process_module_dir()) {
    webkit_web_context_set_web_extensions_directory(context.get(), modules->c_str());
  }
  return context;
}

}  // namespace

bool is_own_page(std::string_view uri) { return uri.starts_with(kPageUrl); }

PageView::PageView(const PageViewOptions& options) : context_(make_context()) {
  WebKitWebContext* context = context_.get();
  webkit_web_context_register_uri_scheme(context, std::string(kPageScheme).c_str(), serve_page_file, nullptr,
                                         nullptr);
  // A secure scheme makes the page a secure context: media capture needs it.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        std::string(kPageScheme).c_str());
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings.get(), options.mock_media);
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  // Painted in the web process into shared memory and drawn by GTK: on a
  // desktop without a GPU, GL compositing runs in software (llvmpipe) and
  // costs far more, both to set up on the first show and for every frame of
  // the camera preview; the page (a few cards, a small preview) needs none.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The page's AudioContext runs without a user gesture.
  GObjectPtr<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

  content_manager_.reset(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(),
                                                                         kMessageHandler, nullptr);
  g_signal_connect(content_manager_.get(), "script-message-with-reply-received::okaylight",
                   G_CALLBACK(on_call), this);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                            settings.get(), "user-content-manager", content_manager_.get(),
                                            "website-policies", policies.get(), "is-controlled-by-automation",
                                            options.automation ? TRUE : FALSE, nullptr));
  view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  g_signal_connect(view, "decide-policy", G_CALLBACK(keep_navigation_home), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(decide_permission), nullptr);
  recovery_.emplace(
      view_.get(), [this] { load(); }, options.unresponsive_limit);
}

PageView::~PageView() {
  g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
  g_signal_handlers_disconnect_by_data(context_.get(), this);
}

void PageView::load() { webkit_web_view_load_uri(view_.get(), std::string(kPageUrl).c_str()); }

std::string event_script(const std::string& event, const Json& payload) {
  // Name and payload travel as JSON literals, never spliced in as script.
  return "window.__okaylight && window.__okaylight.emit(" +
         Json(event).dump(-1, ' ', true, Json::error_handler_t::replace) + ", " +
         payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
}

void PageView::emit(const std::string& event, const Json& payload) {
  const std::string script = event_script(event, payload);
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

namespace {

// The page's side of one call, answered once: at once, or later when the
// command waits on the desktop. A call never answered is rejected when its
// last holder lets go, so the page's promise always settles.
class PendingCall {
 public:
  PendingCall(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(ref_object(context)) {}
  ~PendingCall() {
    // Runs wherever the last holder lets go, possibly inside a C callback:
    // a failure to build the rejection must not unwind from here.
    try {
      send(failure("the call was dropped without an answer"));
    } catch (...) {
      g_warning("a dropped page call could not be rejected");
    }
    webkit_script_message_reply_unref(reply_);
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  void send(const Result<Json>& answer) {
    if (std::exchange(sent_, true)) return;
    if (!answer) {
      webkit_script_message_reply_return_error_message(reply_, answer.error().c_str());
      return;
    }
    const std::string json = answer.value().dump(-1, ' ', false, Json::error_handler_t::replace);
    GObjectPtr<JSCValue> result(jsc_value_new_from_json(context_.get(), json.c_str()));
    webkit_script_message_reply_return_value(reply_, result.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
  bool sent_ = false;
};

}  // namespace

gboolean PageView::on_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer self) {
  auto* page = static_cast<PageView*>(self);
  // Navigation never leaves the page's origin, so a message from this view
  // comes from our own page; checked again in case that ever changes.
  if (!view_shows_own_page(page->view_.get()) || !page->on_call_) {
    webkit_script_message_reply_return_error_message(reply,
                                                     "calls are accepted only from the application's page");
    return TRUE;
  }
  auto call = std::make_shared<PendingCall>(reply, jsc_value_get_context(value));
  const Reply answer = [call](const Result<Json>& result) { call->send(result); };
  GCharPtr text(jsc_value_to_json(value, 0));
  // Nothing may unwind into WebKit.
  try {
    Result<Json> message = decode_page_call(text.get());
    if (!message) {
      answer(message);
    } else {
      page->on_call_(message.value(), answer);
    }
  } catch (const std::exception& error) {
    answer(failure(std::string("internal error: ") + error.what()));
  } catch (...) {
    answer(failure("internal error"));
  }
  return TRUE;
}

GtkWidget* PageView::on_automation_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<PageView*>(self)->widget();
}

void PageView::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kProductName);
  webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionMicro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

}  // namespace okaylight
