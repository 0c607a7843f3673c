#include "app/probe_report.hpp"

#include <iostream>

#include "autostart/autostart.hpp"
#include "camera/camera.hpp"

namespace okaylight {

Json probe_report(bool camera_in_use, const NetInterface& network, bool autostart_enabled) {
  Json report = Json::object();
  report["camera_in_use"] = camera_in_use;
  report["active_network"] = {{"kind", network.kind}, {"label", network.label}};
  report["autostart_enabled"] = autostart_enabled;
  return report;
}

int print_probe_report() {
  const Json report = probe_report(any_camera_in_use(), active_network(), autostart::enabled());
  std::cout << report.dump() << std::endl;
  return 0;
}

}  // namespace okaylight
