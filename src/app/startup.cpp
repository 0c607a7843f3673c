#include "app/startup.hpp"

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "app/probe_report.hpp"
#include "autostart/autostart.hpp"
#include "base/app_info.hpp"
#include "base/bus_names.hpp"
#include "base/main_thread.hpp"
#include "base/source_census.hpp"
#include "base/webkit_environment.hpp"
#include "calendar/calendar.hpp"
#include "calendar/call_watch.hpp"
#include "camera/camera.hpp"
#include "commands/page_calls.hpp"
#include "network/network.hpp"
#include "notifications/notifications.hpp"
#include "quiet/quiet_desktop.hpp"
#include "remote_actions/remote_actions.hpp"
#include "shell/app_context.hpp"
#include "shell/display_end.hpp"
#include "shell/options.hpp"
#include "shell/shell.hpp"
#include "shell/stop_signals.hpp"
#include "shell/web_processes.hpp"
#include "shortcut/shortcut.hpp"
#include "store/store_registry.hpp"
#include "tray/tray.hpp"
#include "url_opener/url_opener.hpp"

namespace okaylight {

namespace {

// Exit status of a command line that does not parse.
constexpr int kBadOptionsStatus = 2;
// How long the end waits for the sound server to unmute other apps.
constexpr std::chrono::milliseconds kUndoAtExitLimit{1000};
// How long the end waits for WebKit's helpers to end once asked.
constexpr std::chrono::milliseconds kWebProcessesEndLimit{1000};

// The status item and the global shortcut, alive as long as the shell.
struct StatusUi {
  // Both made in the setup step, once the window exists and the display is
  // open.
  std::optional<tray::Tray> tray;
  std::unique_ptr<GlobalShortcuts> shortcuts;
  // Made in the setup step too: only the running copy, never a launch that
  // hands over to it, may undo what an earlier run left changed.
  std::unique_ptr<quiet::QuietDesktop> quiet;
  std::unique_ptr<DesktopNotifications> notifications;
  std::unique_ptr<calendar::CallWatch> calls;

  void choose(std::string_view entry) {
    if (tray) tray::on_menu_choice(*tray, entry);
  }
};

// Whether a copy of the program already runs on this session bus.
bool another_copy_runs() {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  return bus && bus_name_has_owner(bus.get(), kAppId);
}

// Opens the display under the application id, the name of the desktop
// entry: desktops show that entry's name and icon for the window whose
// Wayland app_id or X11 WM_CLASS matches it. False without a display.
bool open_display(const char* program) {
  g_set_prgname(kAppId);
  // GTK takes the X11 class from its --class option (else it capitalises
  // the name), before it opens the display and makes its first window.
  std::string arguments[] = {program, "--class", kAppId};
  std::array<char*, 4> gtk_argv{arguments[0].data(), arguments[1].data(), arguments[2].data(), nullptr};
  int gtk_argc = 3;
  char** gtk_args = gtk_argv.data();
  return gtk_init_check(&gtk_argc, &gtk_args);
}

// Creates the status item with its menu and handlers, and the global-shortcut
// facility with its press handler; an error stops the start.
Status create_status_item(Shell& shell, MainWindow& window, StoreRegistry& stores, StatusUi& ui,
                          unsigned host_grace_ms) {
  tray::Tray& tray = ui.tray.emplace(tray::TrayLinks{
      .window = window,
      .window_size =
          [&window] {
            const auto size = window.placed_size();
            return tray::Size{size.width, size.height};
          },
      .screen = tray::desktop_screen,
      .emit = [&shell](const std::string& event) { shell.emit(event); },
      .quit = [&shell] { shell.quit(); },
      .settings = [&stores]() -> KvStore* {
        auto store = stores.open(tray::kSettingsFile);
        return store ? store.value() : nullptr;
      },
      .shortcut_label = [&ui]() -> std::optional<std::string> {
        if (!ui.shortcuts || !ui.shortcuts->registered()) return std::nullopt;
        return shortcut_label(*ui.shortcuts->registered());
      },
      .end_focus =
          [&ui] {
            if (ui.quiet) ui.quiet->notifications.release();
          },
      .notify =
          [&ui](const tray::Notice& notice, std::function<void(bool)> told) {
            if (!ui.notifications) return told(false);
            ui.notifications->notify(notice.title, notice.body, {}, nullptr, std::move(told));
          },
      .notice_in_window = [&window](const std::string& text) { window.show_notice(text); },
  });
  if (Status created = tray::create(tray, host_grace_ms); !created) return created;
  // A status item that cannot be updated is not worth a word here either.
  shell.set_page_down_handler([&tray] { static_cast<void>(tray::set_tray_state(tray, "idle")); });
  shell.set_show_window([&tray] {
    assert_main_thread("activation");
    tray::show_window(tray);
  });
  ui.shortcuts =
      std::make_unique<GlobalShortcuts>(make_session_shortcut_backend([&tray, &shell](ShortcutState state) {
        assert_main_thread("a shortcut key event");
        on_shortcut_event(
            state, [&tray] { tray::show_window(tray); }, [&shell] { shell.emit("run-preflight"); });
      }));
  return success();
}

// What the user is told when a call's lead time comes.
constexpr const char* kCallSoonBody =
    "Okaylight is checking your network and sound. Check now to try your camera and microphone too.";

// The calls in the user's calendars: at a call's lead time the window
// surfaces as the shortcut shows it, and a notification offers the full
// check and the meeting link. Nothing here opens a camera or microphone.
void create_call_watch(Shell& shell, StatusUi& ui) {
  tray::Tray& tray = *ui.tray;
  calendar::WatchLinks links{
      .emit = [&shell](const std::string& event, const Json& payload) { shell.emit(event, payload); },
      .surface =
          [&tray, &ui](const calendar::Call& call) {
            tray::show_window(tray);
            ui.notifications->notify(
                calendar::call_label(call), kCallSoonBody, {{"check", "Check now"}, {"join", "Join"}},
                [&tray, link = call.link](const std::string& action) {
                  assert_main_thread("a notification action");
                  if (action == "check") {
                    // The user asked: every check may run.
                    tray::on_menu_choice(tray, "run");
                  } else if (action == "join" && link) {
                    if (Status opened = open_external_url(*link); !opened)
                      g_warning("the meeting link did not open: %s", opened.error().c_str());
                  }
                });
          },
      .next_call =
          [&tray](const std::optional<calendar::Call>& next) {
            tray::set_next_call(tray, next ? std::optional(calendar::call_label(*next)) : std::nullopt);
          },
      .now_ms = [] { return g_get_real_time() / 1000; },
  };
  ui.calls = std::make_unique<calendar::CallWatch>(
      calendar::make_desktop_sources(), calendar::make_screen_lock(),
      calendar::SurfacedCalls(calendar::surfaced_calls_file()), std::move(links));
}

// Runs once the window exists, before it is ever shown.
Status setup_step(Shell& shell, StoreRegistry& stores, StatusUi& ui, unsigned host_grace_ms) {
  MainWindow& window = *shell.window();
  window.make_accessory();  // no task-bar entry, no application menu
  // Asked now who serves notifications: the tray's notice and the calls'
  // notifications need the answer.
  ui.notifications = std::make_unique<DesktopNotifications>(
      g_application_get_dbus_connection(G_APPLICATION(shell.application())));
  Status item = create_status_item(shell, window, stores, ui, host_grace_ms);
  if (!item) return item;
  ui.quiet = quiet::make_session_quiet([&shell, &ui](bool holding) {
    if (ui.tray) tray::show_end_focus(*ui.tray, holding);
    if (!holding) shell.emit("focus-ended");
  });
  ui.quiet->undo_left_over();
  create_call_watch(shell, ui);
  window.hide_title_bar();
  window.hide_on_close();
  return success();
}

// The program itself, from the display to the end of its event loop; all
// it made is gone when this returns.
int run_program(const Options& options, const char* program) {
  StopSignals stops;
  set_webkit_environment();
  // Without a display GTK would end the process with its own warning. A
  // launch that only hands over to a running copy needs no display.
  if (!open_display(program) && !another_copy_runs()) {
    g_printerr(
        "okaylight: cannot open a display: %s needs a graphical desktop session (DISPLAY or "
        "WAYLAND_DISPLAY)\n",
        kProductName);
    return kStartFailedStatus;
  }
  say_when_display_ends();

  // The single-instance guard and the event loop. The window positioner is
  // MainWindow::move.
  Shell shell;
  stops.on_stop([&shell] { shell.quit(); });
  // The key-value stores the page opens live in the application's folder.
  StoreRegistry stores(std::filesystem::path(g_get_user_config_dir()) / kAppId);
  StatusUi status_ui;
  // The one door for the page's calls.
  shell.set_call_handler([&](const Json& message, const Reply& reply) {
    assert_main_thread("a page message");
    MainWindow* window = shell.window();
    if (!window || !status_ui.tray) return reply(failure("the window is not ready"));
    CallTargets targets{*window,
                        stores,
                        *status_ui.tray,
                        status_ui.shortcuts.get(),
                        [&shell] { shell.page_ready(); },
                        [&shell] { shell.page_settled(); },
                        status_ui.quiet.get(),
                        status_ui.calls.get(),
                        &shell.keepsake()};
    answer_page_call(targets, message, reply);
  });
  const unsigned host_grace_ms = options.tray_host_grace_ms;
  shell.set_setup_step([&status_ui, &stores, host_grace_ms](Shell& s) {
    return setup_step(s, stores, status_ui, host_grace_ms);
  });
  shell.set_action_handler([&status_ui](RemoteAction action) {
    assert_main_thread("a remote action");
    // Each does what the tray menu's entry does; its event waits for the page.
    status_ui.choose(menu_entry_of(action));
  });

  auto context = build_app_context(options);
  if (!context) {
    g_printerr("okaylight: cannot build the application context: %s\n", context.error().c_str());
    return kStartFailedStatus;
  }
  std::optional<SourceCensusOnSignal> census;
  if (options.source_census) census.emplace();
  const int status = shell.run(std::move(context).value(), options.action);
  // Notifications back on, other apps' sound back, before the program ends.
  if (status_ui.quiet) status_ui.quiet->undo_all(kUndoAtExitLimit);
  return status;
}

}  // namespace

int run(int argc, char** argv) {
  auto options = parse_options(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!options) {
    g_printerr("okaylight: %s\n%s", options.error().c_str(), usage_text().c_str());
    return kBadOptionsStatus;
  }
  if (options.value().help) {
    g_print("%s", usage_text().c_str());
    return 0;
  }
  if (options.value().version) {
    g_print("%s %s\n", kProductName, kVersion);
    return 0;
  }
  // Works without a desktop: for users who want to see what the app sees,
  // and for tests inside network namespaces.
  if (options.value().probe) return print_probe_report();

  const int status = run_program(options.value(), argc > 0 ? argv[0] : "okaylight");
  end_web_processes(kWebProcessesEndLimit);
  return status;
}

}  // namespace okaylight
