/*
 * Turns the command line and a few environment variables into one Options value, and supplies the
 * help text. Variables are read through the function passed in, first those that stand alone, then
 * the arguments in order, and last the one whose meaning depends on an argument. The first bad
 * argument ends parsing with a failure, so a caller gets either complete options or a message.
 */
#include "shell/options.hpp"

#include "base/app_info.hpp"

namespace okaylight {

// The arguments must not include the program's own name, which would be rejected as an unknown
// option. Flags such as --help don't stop the loop, so a bad argument after them still fails.
Result<Options> parse_options(const std::vector<std::string>& arguments,
                              const std::function<const char*(const char*)>& variable) {
  Options options;
  options.tray_host_grace_ms = tray::host_grace_ms(variable("OKAYLIGHT_TRAY_HOST_GRACE_MS"));
  options.unresponsive_limit = unresponsive_limit(variable("OKAYLIGHT_UNRESPONSIVE_LIMIT_MS"));
  const char* census = variable("OKAYLIGHT_SOURCE_CENSUS");
  // Unset or empty means off; any other text turns it on, even "0".
  options.source_census = census && *census;
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--probe") {
      options.probe = true;
    } else if (argument == "--mock-media") {
      options.mock_media = true;
    } else if (argument == "--automation") {
      options.automation = true;
    } else if (const auto action = argument.starts_with("--")
                                       ? action_named(std::string_view(argument).substr(2))
                                       : std::nullopt) {
      // Repeating one action is accepted, two different ones are not: "--show --show" passes,
      // "--show --settings" fails.
      if (options.action && *options.action != *action)
        return failure("choose one of --preflight, --show and --settings");
      options.action = action;
    } else {
      return failure("unknown option: " + argument);
    }
  }
  // Has to follow the loop, since --automation may be the last argument.
  options.rest_delay = rest_delay(variable("OKAYLIGHT_PAGE_REST_MS"), options.automation);
  return options;
}

// The list is written by hand, so an option added to parse_options() needs its line here too.
std::string usage_text() {
  return std::string("Usage: okaylight [OPTION...]\n\n") + kProductName +
         " tells you, in the minute before a video call, whether your camera,\n"
         "microphone, room, speaker and network are ready. It lives in the system tray;\n"
         "launching it again shows the running copy's window.\n\n"
         "Actions, done by the running copy (a copy starts when none runs); bind them\n"
         "to a keyboard shortcut in the desktop's settings:\n"
         "  --preflight    show the window and run a preflight\n"
         "  --show         show the window\n"
         "  --settings     show the window with the settings open\n\n"
         "Options:\n"
         "  --mock-media   use WebKit's mock cameras and microphones instead of real devices\n"
         "  --automation   let WebKit's WebDriver (WebKitWebDriver) drive the window's page\n"
         "  --probe        print what the system probes see (camera in use, active network,\n"
         "                 launch at login) as JSON and exit\n"
         "  --version      print the version and exit\n"
         "  -h, --help     print this help and exit\n";
}

}  // namespace okaylight
