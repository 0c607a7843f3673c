#include "app/probe_report.hpp"

#include <iostream>

#include "autostart/autostart.hpp"
#include "calendar/calendar.hpp"
#include "camera/camera.hpp"
#include "media/media_stack.hpp"

namespace okaylight {

Json probe_report(bool camera_in_use, const NetInterface& network, bool autostart_enabled,
                  const MediaStack& media, const Json& calendars) {
  Json report = Json::object();
  report["camera_in_use"] = camera_in_use;
  report["active_network"] = {{"kind", network.kind}, {"label", network.label}};
  report["autostart_enabled"] = autostart_enabled;
  report["media"] = media_stack_json(media);
  report["calendars"] = calendars;
  return report;
}

int print_probe_report() {
  const Json report = probe_report(any_camera_in_use(), active_network(), autostart::enabled(), media_stack(),
                                   calendar::probe_desktop_calendars());
  std::cout << report.dump() << std::endl;
  return 0;
}

}  // namespace okaylight
