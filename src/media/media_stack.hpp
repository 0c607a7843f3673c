#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace okaylight {

// What a user's camera and microphone reach the page through: WebKit asks
// GStreamer, whose device providers ask the sound and camera servers. A bug
// report with this shows at once why no device appears.
struct MediaStack {
  bool pipewire = false;             // a PipeWire daemon's socket is there
  bool pulseaudio_protocol = false;  // a PulseAudio server's socket (PulseAudio, or PipeWire's service)
  // The GStreamer plugins WebKit needs for real devices, and which are missing.
  std::vector<std::string> missing_plugins;
  int cameras = 0;
  int microphones = 0;
};

// The plugins real devices need: PulseAudio's protocol for microphones and
// outputs, PipeWire for its cameras and streams, V4L2 for cameras without it.
inline const std::vector<std::string>& media_plugins() {
  static const std::vector<std::string> names{"pulseaudio", "pipewire", "video4linux2"};
  return names;
}

Json media_stack_json(const MediaStack& stack);

// The stack of this computer, as GStreamer sees it now. Never fails: what
// cannot be asked reads as absent. `cameras_counted` is the number of
// cameras when another source has counted them (PipeWire's registry): the
// device files are then not opened to count them again.
MediaStack media_stack(std::optional<int> cameras_counted);

}  // namespace okaylight
