#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quiet/change_record.hpp"

namespace okaylight::quiet {

// One application's playback stream on the sound server (a sink input).
struct AppStream {
  std::uint32_t index = 0;
  // application.process.id and application.name; empty when not given.
  std::string pid;
  std::string app;
  bool muted = false;
  // Played by this process or one it started (the speaker check's tone).
  bool ours = false;
};

// The sound server's playback streams. Answers arrive later, on the main
// loop; a server that does not answer gives none and false.
class SoundServer {
 public:
  virtual ~SoundServer() = default;
  // Whether a server answers, connecting first if needed.
  virtual void reachable(std::function<void(bool)> done) = 0;
  virtual void streams(std::function<void(std::optional<std::vector<AppStream>>)> done) = 0;
  virtual void set_muted(std::uint32_t index, bool muted, std::function<void(bool)> done) = 0;
  // Hears each stream that appears from now on; an empty function stops.
  virtual void watch_new_streams(std::function<void(const AppStream&)> appeared) = 0;
};

// The streams a quiet mutes: others' streams that are not muted already.
std::vector<AppStream> streams_to_mute(const std::vector<AppStream>& now);
// The streams to unmute of those we muted: the same index played by the
// same application (a sound server restarted since reuses indexes for
// others) and still muted.
std::vector<std::uint32_t> streams_to_unmute(const std::vector<MutedStream>& muted,
                                             const std::vector<AppStream>& now);

// "Quiet other apps" while the checks listen: mutes other applications'
// playback, streams that start meanwhile too, and unmutes exactly those.
// Each stream is recorded before it is muted (see ChangeRecord). The
// server's answers come while the server object lives, and it lives as
// long as this.
class OtherAppsQuiet {
 public:
  OtherAppsQuiet(std::unique_ptr<SoundServer> server, ChangeRecord& record)
      : server_(std::move(server)), record_(record) {}
  ~OtherAppsQuiet();
  OtherAppsQuiet(const OtherAppsQuiet&) = delete;
  OtherAppsQuiet& operator=(const OtherAppsQuiet&) = delete;

  // The settings' line, or none where no sound server answers.
  void line(std::function<void(std::optional<std::string>)> done);
  // Mutes the others' streams; answers how many streams are muted by us.
  void quiet(std::function<void(int)> done);
  // Unmutes the streams in the record (ours, and those an earlier run left
  // muted) that are still there; forgets them.
  void unquiet(std::function<void()> done);
  // Whether streams are being muted now, new ones too.
  bool quieting() const { return quieting_; }

 private:
  void mute(const std::vector<AppStream>& streams, std::function<void()> done);
  void forget(const std::vector<MutedStream>& streams);

  std::unique_ptr<SoundServer> server_;
  ChangeRecord& record_;
  bool quieting_ = false;
};

// The PulseAudio-protocol server of this session (PulseAudio, or
// PipeWire's PulseAudio service), through libpulse on the GLib main loop.
std::unique_ptr<SoundServer> make_pulse_sound_server();

}  // namespace okaylight::quiet
