/*
 * Mutes other applications' playback and later undoes it, with the change record saying what there
 * is to undo. A quiet raises quieting_, watches for new streams and then lists the present ones;
 * both routes end in mute, which writes a stream to the record before asking the server to mute
 * it. An unquiet lowers the flag, lists the streams again, unmutes the recorded ones it still
 * finds and drops them from the record. Answers come through callbacks, so what was true at the
 * request is checked again when the listing arrives.
 */
#include "quiet/app_streams.hpp"

#include <algorithm>
#include <utility>

#include <glib.h>

namespace okaylight::quiet {

namespace {

bool same_stream(const MutedStream& muted, const AppStream& now) {
  // The index alone is not enough: if index 7 was recorded for pid 812 and a restarted server
  // gives 7 to pid 990, the pids differ and that stream is left alone.
  return muted.index == now.index && muted.pid == now.pid && muted.app == now.app;
}

// Runs `done` once every one of `count` answers has come (at once for none).
std::function<void()> after_all(std::size_t count, std::function<void()> done) {
  if (count == 0) {
    done();
    return [] {};
  }
  // Copies of the returned function share this counter, so it does not matter which copy an answer
  // calls. With a count of 3 it goes 2, 1, 0 and the third call runs `done`; an answer that never
  // came would hold `done` back.
  auto left = std::make_shared<std::size_t>(count);
  return [left, done = std::move(done)] {
    if (--*left == 0) done();
  };
}

}  // namespace

std::vector<AppStream> streams_to_mute(const std::vector<AppStream>& now) {
  std::vector<AppStream> chosen;
  std::copy_if(now.begin(), now.end(), std::back_inserter(chosen),
               [](const AppStream& s) { return !s.ours && !s.muted; });
  return chosen;
}

std::vector<std::uint32_t> streams_to_unmute(const std::vector<MutedStream>& muted,
                                             const std::vector<AppStream>& now) {
  std::vector<std::uint32_t> chosen;
  for (const AppStream& stream : now) {
    const bool ours_muted =
        std::any_of(muted.begin(), muted.end(), [&](const MutedStream& m) { return same_stream(m, stream); });
    // A recorded stream that was unmuted in the meantime needs no call.
    if (ours_muted && stream.muted) chosen.push_back(stream.index);
  }
  return chosen;
}

OtherAppsQuiet::~OtherAppsQuiet() {
  if (server_) server_->watch_new_streams({});
}

void OtherAppsQuiet::line(std::function<void(std::optional<std::string>)> done) {
  if (!server_) return done(std::nullopt);
  server_->reachable([done = std::move(done)](bool reachable) {
    if (!reachable) return done(std::nullopt);
    done("Mutes other apps' sound while Okaylight listens to your microphone.");
  });
}

void OtherAppsQuiet::quiet(std::function<void(int)> done) {
  const auto count = [this] { return static_cast<int>(record_.changes().streams.size()); };
  if (!server_) return done(count());
  quieting_ = true;
  // Watching starts before the listing so that a stream appearing in between is not missed; one
  // that turns up in both is caught in mute by the record.
  server_->watch_new_streams([this](const AppStream& stream) {
    if (quieting_) mute(streams_to_mute({stream}), [] {});
  });
  server_->streams([this, count, done = std::move(done)](std::optional<std::vector<AppStream>> now) {
    // An unquiet asked for before this listing came back has already
    // looked for what to unmute: muting now would leave these muted.
    if (!now || !quieting_) return done(count());
    mute(streams_to_mute(*now), [count, done] { done(count()); });
  });
}

void OtherAppsQuiet::mute(const std::vector<AppStream>& streams, std::function<void()> done) {
  std::vector<MutedStream> recorded = record_.changes().streams;
  std::vector<MutedStream> fresh;
  for (const AppStream& s : streams) {
    const bool known = std::any_of(recorded.begin(), recorded.end(),
                                   [&](const MutedStream& m) { return same_stream(m, s); });
    if (!known) fresh.push_back({s.index, s.pid, s.app});
  }
  recorded.insert(recorded.end(), fresh.begin(), fresh.end());
  if (fresh.empty()) return done();
  if (Status written = record_.set_streams(recorded); !written) {
    g_warning("quiet other apps: nothing muted, as it could not be undone after a crash: %s",
              written.error().c_str());
    return done();
  }
  const auto answered = after_all(fresh.size(), std::move(done));
  for (const MutedStream& stream : fresh) {
    server_->set_muted(stream.index, true, [this, stream, answered](bool muted) {
      // A stream that ended or refused is not ours to unmute later.
      if (!muted) forget({stream});
      answered();
    });
  }
}

void OtherAppsQuiet::unquiet(std::function<void()> done) {
  quieting_ = false;
  const std::vector<MutedStream> muted = record_.changes().streams;
  if (!server_ || muted.empty()) return done();
  server_->watch_new_streams({});
  server_->streams([this, muted, done = std::move(done)](std::optional<std::vector<AppStream>> now) mutable {
    // Kept in the record while no server answers: a later unquiet, or the
    // next start, unmutes them.
    if (!now) return done();
    const auto ids = streams_to_unmute(muted, *now);
    const auto answered = after_all(ids.size(), [this, muted, done = std::move(done)] {
      // Drops the whole list taken at the start, including streams that have ended, which no
      // longer need a call. With nothing to unmute this runs at once.
      forget(muted);
      done();
    });
    for (const std::uint32_t index : ids) server_->set_muted(index, false, [answered](bool) { answered(); });
  });
}

void OtherAppsQuiet::forget(const std::vector<MutedStream>& streams) {
  std::vector<MutedStream> kept = record_.changes().streams;
  std::erase_if(kept, [&](const MutedStream& m) {
    return std::find(streams.begin(), streams.end(), m) != streams.end();
  });
  if (Status written = record_.set_streams(std::move(kept)); !written)
    g_warning("quiet other apps: %s", written.error().c_str());
}

}  // namespace okaylight::quiet
