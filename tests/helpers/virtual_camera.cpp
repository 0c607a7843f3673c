// A camera on the PipeWire graph, as a webcam's node would be: a Video/Source
// stream that drives itself on a timer (it is the graph's clock for whoever
// links to it) and delivers the same picture in every frame, until it is
// killed. Prints "streaming" whenever a consumer has linked and frames flow.
//
// Usage: virtual_camera PICTURE [NODE_NAME [DESCRIPTION]]
//   bright   well lit, with texture: a checkerboard of mid grey and light grey
//   covered  a lens under a finger: near black and flat
//   dim      a dark room: dark, with texture
//
// Frames are RGBx at the size the consumer picks (640x480 unless it asks for
// another), 30 a second unless it asks for fewer. VIRTUAL_CAMERA_MODE=640x480@30
// offers that one mode only, as a webcam that lists a single mode: consumers
// then scale and drop frames themselves. Not YUY2, as most webcams
// send: WebKitGTK 2.50's web process crashes converting YUV frames that come
// from PipeWire more often than RGB ones (GStreamer's own pipewiresink as the
// camera does the same).
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Picture {
  std::uint8_t light;  // grey level of the even squares
  std::uint8_t dark;   // grey level of the odd squares
};

bool picture_named(std::string_view name, Picture& picture) {
  if (name == "bright")
    picture = {200, 80};
  else if (name == "covered")
    picture = {10, 10};
  else if (name == "dim")
    picture = {40, 20};
  else
    return false;
  return true;
}

constexpr std::uint32_t kSquare = 32;
constexpr std::uint32_t kDefaultWidth = 640, kDefaultHeight = 480, kDefaultRate = 30;

struct LoopDeleter {
  void operator()(pw_main_loop* loop) const { pw_main_loop_destroy(loop); }
};
struct StreamDeleter {
  void operator()(pw_stream* stream) const { pw_stream_destroy(stream); }
};

struct Camera {
  Picture picture{};
  std::unique_ptr<pw_main_loop, LoopDeleter> loop;
  std::unique_ptr<pw_stream, StreamDeleter> stream;
  spa_hook listener{};
  spa_source* timer = nullptr;
  spa_video_info_raw format{};
  std::uint32_t stride = 0;
  std::uint64_t sequence = 0;
};

pw_loop* loop_of(Camera& camera) { return pw_main_loop_get_loop(camera.loop.get()); }

constexpr std::uint32_t kBytesPerPixel = 4;

void fill_frame(const Camera& camera, std::uint8_t* pixels) {
  const auto [width, height] = camera.format.size;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * camera.stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool even = ((x / kSquare) + (y / kSquare)) % 2 == 0;
      const std::uint8_t level = even ? camera.picture.light : camera.picture.dark;
      const std::uint8_t grey[kBytesPerPixel] = {level, level, level, 255};
      std::memcpy(row + static_cast<std::size_t>(x) * kBytesPerPixel, grey, sizeof grey);
    }
  }
}

void on_process(void* data) {
  auto& camera = *static_cast<Camera*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(camera.stream.get());
  if (!buffer) return;
  spa_buffer* frame = buffer->buffer;
  spa_data& plane = frame->datas[0];
  const std::uint32_t size = camera.stride * camera.format.size.height;
  if (plane.data && plane.maxsize >= size) {
    fill_frame(camera, static_cast<std::uint8_t*>(plane.data));
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(frame, SPA_META_Header, sizeof(spa_meta_header)))) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      header->pts = SPA_TIMESPEC_TO_NSEC(&now);
      header->flags = 0;
      header->seq = camera.sequence++;
      header->dts_offset = 0;
    }
    plane.chunk->offset = 0;
    plane.chunk->size = size;
    plane.chunk->stride = static_cast<std::int32_t>(camera.stride);
  }
  pw_stream_queue_buffer(camera.stream.get(), buffer);
}

void on_timeout(void* data, std::uint64_t) {
  auto& camera = *static_cast<Camera*>(data);
  pw_stream_trigger_process(camera.stream.get());
}

void run_timer(Camera& camera, bool running) {
  timespec first{}, interval{};
  if (running) {
    const spa_fraction rate = camera.format.framerate;
    const std::uint64_t fps = rate.num > 0 && rate.denom > 0 ? rate.num / rate.denom : kDefaultRate;
    const std::uint64_t period = SPA_NSEC_PER_SEC / (fps > 0 ? fps : kDefaultRate);
    first.tv_nsec = 1;
    interval.tv_sec = static_cast<time_t>(period / SPA_NSEC_PER_SEC);
    interval.tv_nsec = static_cast<long>(period % SPA_NSEC_PER_SEC);
  }
  pw_loop_update_timer(loop_of(camera), camera.timer, &first, &interval, false);
}

void on_state_changed(void* data, pw_stream_state, pw_stream_state state, const char* error) {
  auto& camera = *static_cast<Camera*>(data);
  if (error) std::fprintf(stderr, "virtual_camera: %s\n", error);
  run_timer(camera, state == PW_STREAM_STATE_STREAMING);
  if (state == PW_STREAM_STATE_STREAMING) {
    std::printf("streaming %ux%u\n", camera.format.size.width, camera.format.size.height);
    std::fflush(stdout);
  }
}

void on_param_changed(void* data, std::uint32_t id, const spa_pod* param) {
  auto& camera = *static_cast<Camera*>(data);
  if (!param || id != SPA_PARAM_Format) return;
  if (spa_format_video_raw_parse(param, &camera.format) < 0) return;
  camera.stride = camera.format.size.width * kBytesPerPixel;
  std::uint8_t storage[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
  const spa_pod* params[2];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,                       //
      SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),                    //
      SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),                                        //
      SPA_PARAM_BUFFERS_size, SPA_POD_Int(camera.stride * camera.format.size.height),  //
      SPA_PARAM_BUFFERS_stride, SPA_POD_Int(camera.stride),                            //
      SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
  params[1] = static_cast<const spa_pod*>(
      spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,  //
                                 SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),     //
                                 SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
  pw_stream_update_params(camera.stream.get(), params, 2);
}

const pw_stream_events kEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = on_state_changed;
  events.param_changed = on_param_changed;
  events.process = on_process;
  return events;
}();

void on_signal(void* data, int) {
  auto& camera = *static_cast<Camera*>(data);
  pw_main_loop_quit(camera.loop.get());
}

struct Mode {
  std::uint32_t width = 0, height = 0, rate = 0;
};

// VIRTUAL_CAMERA_MODE as WIDTHxHEIGHT@RATE; nullopt when unset or unreadable.
std::optional<Mode> fixed_mode() {
  const char* text = std::getenv("VIRTUAL_CAMERA_MODE");
  Mode mode;
  if (!text || std::sscanf(text, "%ux%u@%u", &mode.width, &mode.height, &mode.rate) != 3 || mode.width == 0 ||
      mode.height == 0 || mode.rate == 0)
    return std::nullopt;
  return mode;
}

// What the camera offers: its one pixel format in any size up to 1280x720 and
// any rate up to 30 a second, as webcams list their modes; or one fixed mode.
const spa_pod* enum_format(spa_pod_builder& builder, const std::optional<Mode>& fixed) {
  if (fixed) {
    const spa_rectangle size = SPA_RECTANGLE(fixed->width, fixed->height);
    const spa_fraction rate = SPA_FRACTION(fixed->rate, 1);
    return static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,      //
                                   SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),      //
                                   SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),  //
                                   SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_RGBx),  //
                                   SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),             //
                                   SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
  }
  const spa_rectangle size = SPA_RECTANGLE(kDefaultWidth, kDefaultHeight);
  const spa_rectangle smallest = SPA_RECTANGLE(160, 120), largest = SPA_RECTANGLE(1280, 720);
  const spa_fraction rate = SPA_FRACTION(kDefaultRate, 1);
  const spa_fraction slowest = SPA_FRACTION(1, 1), fastest = SPA_FRACTION(kDefaultRate, 1);
  return static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,                             //
      SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),                             //
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),                         //
      SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_RGBx),                         //
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),  //
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
}

}  // namespace

int main(int argc, char** argv) {
  Camera camera;
  if (argc < 2 || argc > 4 || !picture_named(argv[1], camera.picture)) {
    std::fprintf(stderr, "usage: virtual_camera bright|covered|dim [NODE_NAME [DESCRIPTION]]\n");
    return 2;
  }
  const std::string node_name = argc > 2 ? argv[2] : "virtual_camera";
  const std::string description = argc > 3 ? argv[3] : "Virtual Camera";
  pw_init(&argc, &argv);

  camera.loop.reset(pw_main_loop_new(nullptr));
  if (!camera.loop) {
    std::fprintf(stderr, "virtual_camera: no PipeWire main loop\n");
    return 1;
  }
  pw_loop_add_signal(loop_of(camera), SIGINT, on_signal, &camera);
  pw_loop_add_signal(loop_of(camera), SIGTERM, on_signal, &camera);
  camera.timer = pw_loop_add_timer(loop_of(camera), on_timeout, &camera);

  pw_properties* properties = pw_properties_new(  //
      PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_NODE_NAME, node_name.c_str(),
      PW_KEY_NODE_DESCRIPTION, description.c_str(), nullptr);
  camera.stream.reset(
      pw_stream_new_simple(loop_of(camera), node_name.c_str(), properties, &kEvents, &camera));
  if (!camera.stream) {
    std::fprintf(stderr, "virtual_camera: no stream (is PipeWire running?)\n");
    return 1;
  }
  std::uint8_t storage[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
  const spa_pod* params[] = {enum_format(builder, fixed_mode())};
  const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS);
  if (pw_stream_connect(camera.stream.get(), PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0) {
    std::fprintf(stderr, "virtual_camera: could not connect the stream\n");
    return 1;
  }
  pw_main_loop_run(camera.loop.get());
  camera.stream.reset();
  camera.loop.reset();
  pw_deinit();
  return 0;
}
