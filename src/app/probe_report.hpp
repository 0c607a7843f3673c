#pragma once

#include "base/json.hpp"
#include "camera/camera.hpp"
#include "media/media_stack.hpp"
#include "network/network.hpp"

namespace okaylight {

// The native probes' answers as one JSON object, named like the commands
// that give them: {"camera_in_use": bool, "active_network": {"kind",
// "label"}, "autostart_enabled": bool}; "camera_probe": {"path": how the
// camera answer was found ("pipewire" or "/dev/video scan"), "holder": the
// application filming, or null when none is or it cannot be told}; and
// "media": what the page's cameras and microphones come through (see
// MediaStack).
Json probe_report(const CameraReport& camera, const NetInterface& network, bool autostart_enabled,
                  const MediaStack& media);

// Asks the probes of this computer and prints their report on one line of
// standard output. Returns the exit status.
int print_probe_report();

}  // namespace okaylight
