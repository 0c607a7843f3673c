/*
 * Flattens the gathered media facts into one JSON object, where `missing_plugins` goes out under
 * the key `missing_gstreamer_plugins`.
 */
#include "media/media_stack.hpp"

namespace okaylight {

Json media_stack_json(const MediaStack& stack) {
  return {{"pipewire", stack.pipewire},
          {"pulseaudio_protocol", stack.pulseaudio_protocol},
          {"missing_gstreamer_plugins", stack.missing_plugins},
          {"cameras", stack.cameras},
          {"microphones", stack.microphones}};
}

}  // namespace okaylight
