#include "app/startup.hpp"

#include <array>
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
#include "base/webkit_environment.hpp"
#include "camera/camera.hpp"
#include "commands/dispatcher.hpp"
#include "network/network.hpp"
#include "remote_actions/remote_actions.hpp"
#include "shell/app_context.hpp"
#include "shell/options.hpp"
#include "shell/page_calls.hpp"
#include "shell/shell.hpp"
#include "shortcut/shortcut.hpp"
#include "store/store_registry.hpp"
#include "tray/tray.hpp"
#include "url_opener/url_opener.hpp"

namespace okaylight {

namespace {

// Exit status of a command line that does not parse.
constexpr int kBadOptionsStatus = 2;

// The status item and the global shortcut, alive as long as the shell.
struct StatusUi {
  tray::Tray tray;
  // Made in the setup step, once the display is open.
  std::unique_ptr<GlobalShortcuts> shortcuts;
  // The application's actions do what the tray menu's entries do.
  RemoteActions remote{[this](RemoteAction action) { tray::on_menu_choice(tray, menu_entry_of(action)); },
                       [this] { tray::on_menu_choice(tray, menu_entry_of(RemoteAction::Show)); }};
};

// Where each native module hands in its command bodies (and the state they
// need). A command whose body is not set here stays unknown to the page.
void wire_command_bodies(CommandBodies& bodies, Shell& shell, StatusUi& ui) {
  (void)shell;
  bodies.set_tray_state = [&ui](const std::string& state) { return tray::set_tray_state(ui.tray, state); };
  bodies.set_global_shortcut = [&ui](const std::optional<std::string>& accelerator, ShortcutDone done) {
    // The page sends its shortcut once its settings are loaded, by which
    // time it listens to events.
    ui.remote.page_ready();
    if (!ui.shortcuts) return done(failure("global shortcuts are not ready yet"));
    set_global_shortcut(*ui.shortcuts, accelerator, std::move(done));
  };
  bodies.camera_in_use = [] { return any_camera_in_use(); };
  bodies.active_network = [] { return active_network(); };
  bodies.autostart_enabled = [] { return autostart::enabled(); };
  bodies.set_autostart = [](bool enabled) { return autostart::set(enabled); };
  bodies.open_privacy_settings = [](const std::string& pane) { return open_privacy_settings(pane); };
  bodies.open_external_url = [](const std::string& url) { return open_external_url(url); };
}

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
Status create_status_item(Shell& shell, StoreRegistry& stores, StatusUi& ui) {
  MainWindow* window = shell.window();
  ui.tray.window = window;
  ui.tray.window_size = [window]() -> std::optional<tray::Size> {
    if (!window) return std::nullopt;
    const auto size = window->placed_size();
    return tray::Size{size.width, size.height};
  };
  ui.tray.screen = tray::desktop_screen;
  ui.tray.emit = [&shell](const std::string& event) { shell.emit(event); };
  ui.tray.quit = [&shell] { shell.quit(); };
  ui.tray.application = G_APPLICATION(shell.application());
  ui.tray.settings = [&stores]() -> KvStore* {
    auto store = stores.open(tray::kSettingsFile);
    return store ? store.value() : nullptr;
  };
  ui.tray.shortcut_label = [&ui]() -> std::optional<std::string> {
    if (!ui.shortcuts || !ui.shortcuts->registered()) return std::nullopt;
    return tray::shortcut_label(*ui.shortcuts->registered());
  };
  const unsigned grace = tray::host_grace_ms(g_getenv("OKAYLIGHT_TRAY_HOST_GRACE_MS"));
  if (Status created = tray::create(ui.tray, grace); !created) return created;
  shell.set_show_window([&ui] {
    assert_main_thread("activation");
    tray::show_window(ui.tray);
  });
  ui.shortcuts =
      std::make_unique<GlobalShortcuts>(make_session_shortcut_backend([&ui, &shell](ShortcutState state) {
        assert_main_thread("a shortcut key event");
        on_shortcut_event(
            state, [&ui] { tray::show_window(ui.tray); }, [&shell] { shell.emit("run-preflight"); });
      }));
  return success();
}

// Runs once the window exists, before it is ever shown.
Status setup_step(Shell& shell, StoreRegistry& stores, StatusUi& ui) {
  MainWindow* window = shell.window();
  if (window) window->make_accessory();  // no task-bar entry, no application menu
  Status item = create_status_item(shell, stores, ui);
  if (!item) return item;
  if (window) {
    window->hide_title_bar();
    window->hide_on_close();
  }
  return success();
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

  set_webkit_environment();
  // Without a display GTK would end the process with its own warning. A
  // launch that only hands over to a running copy needs no display.
  if (!open_display(argc > 0 ? argv[0] : "okaylight") && !another_copy_runs()) {
    g_printerr(
        "okaylight: cannot open a display: %s needs a graphical desktop session (DISPLAY or "
        "WAYLAND_DISPLAY)\n",
        kProductName);
    return kStartFailedStatus;
  }

  // The single-instance guard and the event loop. The window positioner is
  // MainWindow::move.
  Shell shell;
  // The key-value stores the page opens live in the application's folder.
  StoreRegistry stores(std::filesystem::path(g_get_user_config_dir()) / kAppId);
  CommandBodies bodies;
  StatusUi status_ui;
  wire_command_bodies(bodies, shell, status_ui);
  shell.set_call_handler([&](const Json& message, const Reply& reply) {
    assert_main_thread("a page message");
    MainWindow* window = shell.window();
    if (!window) return reply(failure("the window is not ready"));
    PageFacilities facilities{
        bodies, *window, stores,
        [&shell](const std::string& event, const Json& payload) { shell.emit(event, payload); }};
    answer_page_call(facilities, message, reply);
  });
  shell.set_setup_step([&status_ui, &stores](Shell& s) { return setup_step(s, stores, status_ui); });
  shell.set_action_handler([&status_ui](RemoteAction action) {
    assert_main_thread("a remote action");
    status_ui.remote.request(action);
  });

  auto context = build_app_context(options.value());
  if (!context) {
    g_printerr("okaylight: cannot build the application context: %s\n", context.error().c_str());
    return kStartFailedStatus;
  }
  return shell.run(std::move(context).value(), options.value().action);
}

}  // namespace okaylight
