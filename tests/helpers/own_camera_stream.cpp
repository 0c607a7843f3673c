// This program's own camera stream, as the camera-in-use probe must see it:
// streams the camera node NAME in this process (GStreamer's pipewiresrc, as
// WebKit does), asks the probe while frames flow, stops, then asks again
// every half second for SECONDS, the time WirePlumber keeps an idle camera
// open. One line per answer:
//
//   streaming in_use=false path=pipewire
//   stopped 0.5 in_use=false path=pipewire
//
// Usage: own_camera_stream NAME SECONDS
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gst/gst.h>

#include "base/glib_ptr.hpp"
#include "camera/camera.hpp"

namespace {

void print_answer(const std::string& when) {
  const okaylight::CameraReport report = okaylight::camera_report();
  std::printf("%s in_use=%s path=%s holder=%s\n", when.c_str(), report.use.in_use ? "true" : "false",
              okaylight::camera_path_name(report.path), report.use.holder.c_str());
  std::fflush(stdout);
}

void on_handoff(GstElement*, GstBuffer*, GstPad*, gpointer frames) {
  static_cast<std::atomic<int>*>(frames)->fetch_add(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s NAME SECONDS\n", argv[0]);
    return 2;
  }
  gst_init(nullptr, nullptr);
  const std::string description = std::string("pipewiresrc target-object=") + argv[1] +
                                  " ! video/x-raw ! fakesink name=sink signal-handoffs=true";
  GError* raw_error = nullptr;
  GstElement* made = gst_parse_launch(description.c_str(), &raw_error);
  const okaylight::GErrorPtr error(raw_error);
  okaylight::GObjectPtr<GstElement> pipeline(made ? GST_ELEMENT(gst_object_ref_sink(made)) : nullptr);
  if (!pipeline || error) {
    std::fprintf(stderr, "own_camera_stream: %s\n", error ? error->message : "no pipeline");
    return 1;
  }
  std::atomic<int> frames{0};
  okaylight::GObjectPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
  g_signal_connect(sink.get(), "handoff", G_CALLBACK(on_handoff), &frames);
  gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
  for (int waited = 0; frames.load() < 3 && waited < 100; ++waited) g_usleep(100'000);
  if (frames.load() < 3) {
    std::fprintf(stderr, "own_camera_stream: no frames from %s\n", argv[1]);
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return 1;
  }
  print_answer("streaming");
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);

  const int halves = 2 * std::atoi(argv[2]);
  for (int half = 1; half <= halves; ++half) {
    g_usleep(500'000);
    print_answer("stopped " + std::to_string(half / 2) + (half % 2 ? ".5" : ".0"));
  }
  return 0;
}
