/*
 * Collects what the native probes answer and prints it as one line of JSON. print_probe_report
 * asks the probes, then probe_report arranges their answers in a single object.
 */
#include "app/probe_report.hpp"

#include <iostream>

#include "autostart/autostart.hpp"
#include "calendar/calendar.hpp"
#include "media/media_stack.hpp"

namespace okaylight {

Json probe_report(const CameraReport& camera, const NetInterface& network, bool autostart_enabled,
                  const MediaStack& media, const Json& calendars) {
  Json report = Json::object();
  report["camera_in_use"] = camera.use.in_use;
  report["active_network"] = {{"kind", network.kind}, {"label", network.label}};
  report["autostart_enabled"] = autostart_enabled;
  // An empty holder is written as null, so a reader can tell "nobody known" from a name.
  report["camera_probe"] = {{"path", camera_path_name(camera.path)},
                            {"holder", camera.use.holder.empty() ? Json() : Json(camera.use.holder)}};
  report["media"] = media_stack_json(media);
  report["calendars"] = calendars;
  return report;
}

int print_probe_report() {
  // Where PipeWire answers it holds the cameras: the device files would
  // count them again, or miss those it makes itself.
  const CameraReport camera = camera_report();
  // The camera report is taken beforehand because its cameras are also an input to the media
  // probe.
  const Json report = probe_report(camera, active_network(), autostart::enabled(),
                                   media_stack(camera.cameras), calendar::probe_desktop_calendars());
  std::cout << report.dump() << std::endl;
  return 0;
}

}  // namespace okaylight
