#include "lib.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "app_info.hpp"
#include "dispatcher.hpp"
#include "shell/app_context.hpp"
#include "shell/options.hpp"
#include "shell/page_calls.hpp"
#include "shell/shell.hpp"
#include "shell/store_registry.hpp"

namespace okaylight {

namespace {

// Exit status of a failed start.
constexpr int kStartFailed = 101;

// Where each native module hands in its command bodies (and the state they
// need). A command whose body is not set here stays unknown to the page.
void wire_command_bodies(CommandBodies& bodies, Shell& shell) {
  (void)bodies;
  (void)shell;
}

// Creates the status item with its menu and handlers; its error stops the
// start. Until the tray module is wired in here there is no status item.
Status create_status_item(Shell& shell) {
  (void)shell;
  return success();
}

// Runs once the window exists, before it is ever shown.
Status setup_step(Shell& shell) {
  MainWindow* window = shell.window();
  if (window) window->make_accessory();  // no task-bar entry, no application menu
  Status item = create_status_item(shell);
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
    return 2;
  }
  if (options.value().help) {
    g_print("%s", usage_text().c_str());
    return 0;
  }
  if (options.value().version) {
    g_print("%s %s\n", kProductName, kVersion);
    return 0;
  }

  // The single-instance guard and the event loop. The window positioner is
  // MainWindow::move.
  Shell shell;
  // The key-value stores the page opens live in the application's folder.
  StoreRegistry stores(std::filesystem::path(g_get_user_config_dir()) / kAppId);
  CommandBodies bodies;
  wire_command_bodies(bodies, shell);
  shell.set_call_handler([&](const Json& message) -> Result<Json> {
    MainWindow* window = shell.window();
    if (!window) return failure("the window is not ready");
    PageFacilities facilities{bodies, *window, stores,
                              [&shell](const std::string& event, const Json& payload) { shell.emit(event, payload); }};
    return answer_page_call(facilities, message);
  });
  shell.set_setup_step(setup_step);

  // The page files are expanded away from the main thread's stack.
  std::optional<Result<AppContext>> context;
  Status thread = run_on_large_stack([&] { context.emplace(build_app_context(options.value())); });
  if (!thread) {
    g_printerr("unable to create thread with 8MiB stack: %s\n", thread.error().c_str());
    return kStartFailed;
  }
  if (!context || !context->ok()) {
    g_printerr("okaylight: cannot build the application context: %s\n",
               context ? context->error().c_str() : "the build did not finish");
    return kStartFailed;
  }
  return shell.run(std::move(*context).value());
}

}  // namespace okaylight
