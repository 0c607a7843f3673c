/*
 * Checks how other sounds and notifications are silenced and later restored, against fakes of the
 * player bus, the sound server and the do-not-disturb switch. Muted streams and a switch that
 * outlives the process are written to a ChangeRecord file before the change is made, so a later
 * run can undo what an ended one left. The stream and switch fakes therefore copy that file's text
 * at the moment of the change. Restoring touches just what was changed here and is still in that
 * state, leaving alone what the user altered meanwhile.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "probe_fixture.hpp"
#include "quiet/app_streams.hpp"
#include "quiet/change_record.hpp"
#include "quiet/media_players.hpp"
#include "quiet/notification_hold.hpp"

namespace okaylight::quiet {
namespace {

using probe_testing::FixtureTree;
using namespace std::chrono_literals;

// A file that can't be opened gives an empty string, so a change made before its record was
// written fails the later text search instead of stopping the test.
std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- Media players ---------------------------------------------------------

// Players as a session shows them; a pause or play changes the status of
// the player it reaches, and names in `refusing` refuse.
class FakePlayerBus final : public PlayerBus {
 public:
  std::vector<MediaPlayer> now;
  std::vector<std::string> refusing;
  std::vector<std::string> calls;

  std::vector<MediaPlayer> players() override { return now; }
  bool pause(const MediaPlayer& player) override { return control(player, "pause", "Paused"); }
  bool play(const MediaPlayer& player) override { return control(player, "play", "Playing"); }

 private:
  // The call is logged before the refusal is looked up, so `calls` shows attempts, not successes.
  // The status changes just for an entry with the same name and owner, as a restarted player keeps
  // its name but gets a new owner.
  bool control(const MediaPlayer& player, const char* what, const char* status) {
    calls.push_back(std::string(what) + " " + player.name);
    if (std::find(refusing.begin(), refusing.end(), player.name) != refusing.end()) return false;
    for (MediaPlayer& p : now)
      if (p.name == player.name && p.owner == player.owner) p.status = status;
    return true;
  }
};

MediaPlayer player(const char* name, const char* status, const char* owner = ":1.1", bool ours = false) {
  return {std::string("org.mpris.MediaPlayer2.") + name, owner, status, ours};
}

TEST(MediaPause, PausesOthersPlayingPlayersAndRemembersThoseThatObeyed) {
  auto bus = std::make_unique<FakePlayerBus>();
  // MediaPause takes ownership of the bus; this reference stays valid as long as `pause` lives and
  // lets the test change players behind its back.
  FakePlayerBus& fake = *bus;
  fake.now = {player("music", "Playing", ":1.1"), player("video", "Paused", ":1.2"),
              player("radio", "Stopped", ":1.3"), player("webview", "Playing", ":1.4", true),
              player("stubborn", "Playing", ":1.5")};
  fake.refusing = {"org.mpris.MediaPlayer2.stubborn"};
  MediaPause pause(std::move(bus));

  // Two players are asked but one refuses, so the count is 1. The paused, stopped and own players
  // aren't asked at all.
  EXPECT_EQ(pause.pause_playing(), 1);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"pause org.mpris.MediaPlayer2.music",
                                                  "pause org.mpris.MediaPlayer2.stubborn"}));

  // A second pause adds a player that started meanwhile to the set.
  fake.now.push_back(player("podcast", "Playing", ":1.6"));
  // The result is the size of the remembered set, not the number newly paused: music from the
  // first call plus podcast makes 2, and stubborn refuses again.
  EXPECT_EQ(pause.pause_playing(), 2);
}

TEST(MediaPause, ResumesOnlyTheSamePlayersStillPausedAndForgetsThem) {
  auto bus = std::make_unique<FakePlayerBus>();
  FakePlayerBus& fake = *bus;
  fake.now = {player("kept", "Playing", ":1.1"),        player("restarted", "Playing", ":1.2"),
              player("user-played", "Playing", ":1.3"), player("user-stopped", "Playing", ":1.4"),
              player("gone", "Playing", ":1.5"),        player("never-ours", "Paused", ":1.6")};
  MediaPause pause(std::move(bus));
  ASSERT_EQ(pause.pause_playing(), 5);

  // Meanwhile: one restarted under a new owner (paused again by itself),
  // one played and one stopped by the user, one quit.
  fake.now = {player("kept", "Paused", ":1.1"), player("restarted", "Paused", ":1.9"),
              player("user-played", "Playing", ":1.3"), player("user-stopped", "Stopped", ":1.4"),
              player("never-ours", "Paused", ":1.6")};
  fake.calls.clear();
  pause.resume();
  // `restarted` is paused too, but its owner went from :1.2 to :1.9, so it isn't the player that
  // was paused here. `never-ours` was paused before the pause began and was never remembered.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"play org.mpris.MediaPlayer2.kept"});

  fake.calls.clear();
  // The player is put back to paused, so that only the emptied set, and not its status, can keep
  // the second resume from playing it.
  fake.now = {player("kept", "Paused", ":1.1")};
  pause.resume();
  EXPECT_TRUE(fake.calls.empty()) << "a second resume plays what the first forgot";
}

// --- The change record -----------------------------------------------------

TEST(ChangeRecord, WritesEachChangeBeforeItIsMadeAndTakesOverWhatARunLeft) {
  FixtureTree tree;
  const auto file = tree / "state/app/desktop-changes.json";
  {
    // The inner scope destroys this record with both changes still set, which must leave the file
    // behind for the next one to read.
    ChangeRecord record(file);
    ASSERT_TRUE(record.set_notifications("gnome"));
    ASSERT_TRUE(record.set_streams({{7, "812", "Music"}, {9, "", "paplay"}}));
  }  // a run that ends here without undoing
  ChangeRecord next(file);
  const DesktopChanges expected{"gnome", {{7, "812", "Music"}, {9, "", "paplay"}}};
  EXPECT_EQ(next.take_over(), expected);
  ASSERT_TRUE(next.set_notifications(std::nullopt));
  // A fresh ChangeRecord reads the file again, so this checks what is on disk and not what `next`
  // holds in memory.
  EXPECT_EQ(ChangeRecord(file).take_over().streams, expected.streams) << "undoing one change kept the other";
  ASSERT_TRUE(next.set_streams({}));
  EXPECT_FALSE(std::filesystem::exists(file)) << "a record with nothing left is removed";
}

TEST(ChangeRecord, ADamagedRecordLeavesNothingToUndoAndIsRemoved) {
  // Besides broken JSON, the cases cover wrong types and indexes outside 32 unsigned bits: -1 is
  // below the range and 4294967296 is one above its maximum of 4294967295. One bad field discards
  // the whole record.
  const char* damaged[] = {
      R"({"notifications": "gnome", "streams": [{"index": 7, "pid)",  // cut short
      R"(["gnome"])",
      R"({"notifications": 1})",
      R"({"streams": {"index": 7}})",
      R"({"streams": [{"index": -1, "pid": "1", "app": "a"}]})",
      R"({"streams": [{"index": 4294967296, "pid": "1", "app": "a"}]})",
      R"({"streams": [{"index": 7, "pid": 812, "app": "a"}]})",
      "",
  };
  for (const char* text : damaged) {
    FixtureTree tree;
    tree.write("changes.json", text);
    ChangeRecord record(tree / "changes.json");
    EXPECT_TRUE(record.take_over().empty()) << text;
    EXPECT_FALSE(std::filesystem::exists(tree / "changes.json")) << text;
  }
}

// --- Other apps' streams ---------------------------------------------------

// A sound server that answers at once; records what it is asked and what
// the record file held when a stream was muted.
class FakeSoundServer final : public SoundServer {
 public:
  // No value stands for a sound server that doesn't answer; an empty list is a server with no
  // streams. set_muted() reads the list without checking, so it needs a value here.
  std::optional<std::vector<AppStream>> now = std::vector<AppStream>{};
  std::vector<std::uint32_t> refusing;
  std::vector<std::string> calls;
  std::function<void(const AppStream&)> appeared;
  std::filesystem::path record_file;
  std::vector<std::string> record_at_mute;

  void reachable(std::function<void(bool)> done) override { done(now.has_value()); }
  // Listings held back until answer_listings() when `deferring`.
  bool deferring = false;
  std::vector<std::function<void(std::optional<std::vector<AppStream>>)>> held;
  void answer_listings() {
    // The held callbacks are moved out before they run, so one that asks for another listing adds
    // to a fresh list instead of the one being walked.
    for (auto& done : std::exchange(held, {})) done(now);
  }

  void streams(std::function<void(std::optional<std::vector<AppStream>>)> done) override {
    if (deferring) return held.push_back(std::move(done));
    done(now);
  }
  void set_muted(std::uint32_t index, bool muted, std::function<void(bool)> done) override {
    calls.push_back((muted ? "mute " : "unmute ") + std::to_string(index));
    // The file is read before the mute takes effect or is refused, so the copy shows what a crash
    // at this point would leave behind.
    if (muted) record_at_mute.push_back(file_text(record_file));
    if (std::find(refusing.begin(), refusing.end(), index) != refusing.end()) return done(false);
    for (AppStream& s : *now)
      if (s.index == index) s.muted = muted;
    done(true);
  }
  // Keeps the watcher for the test to call by hand; a stream added to `now` announces nothing by
  // itself.
  void watch_new_streams(std::function<void(const AppStream&)> then) override { appeared = std::move(then); }
};

// The process id is derived from the index: stream 7 gets "1007". Tests that write a matching
// MutedStream by hand depend on this.
AppStream stream(std::uint32_t index, const char* app, bool muted = false, bool ours = false) {
  return {index, std::to_string(1000 + index), app, muted, ours};
}

// `quiet` works on `record` and owns the fake that `server` points to. Members are destroyed in
// reverse order, so `quiet` goes before the record and the folder it uses.
struct StreamsFixture {
  FixtureTree tree;
  ChangeRecord record{tree / "changes.json"};
  FakeSoundServer* server = nullptr;
  std::unique_ptr<OtherAppsQuiet> quiet;

  StreamsFixture() {
    auto fake = std::make_unique<FakeSoundServer>();
    server = fake.get();
    server->record_file = tree / "changes.json";
    quiet = std::make_unique<OtherAppsQuiet>(std::move(fake), record);
  }
  int quiet_now() {
    // The fake answers within the call, so the count is known on return; -1 would mean that the
    // callback never ran.
    int muted = -1;
    quiet->quiet([&muted](int n) { muted = n; });
    return muted;
  }
  void unquiet_now() {
    bool done = false;
    quiet->unquiet([&done] { done = true; });
    EXPECT_TRUE(done);
  }
};

TEST(OtherAppsQuiet, MutesOthersAudibleStreamsRecordedFirstAndUnmutesExactlyThose) {
  StreamsFixture f;
  f.server->now = {
      {stream(1, "Music"), stream(2, "Chat", true), stream(3, "WebKit", false, true), stream(4, "Gone")}};
  f.server->refusing = {4};

  EXPECT_EQ(f.quiet_now(), 1);
  // Stream 2 was muted already and stream 3 is our own, so neither is touched. Stream 4 is asked
  // but refuses, which is why the count above is 1.
  EXPECT_EQ(f.server->calls, (std::vector<std::string>{"mute 1", "mute 4"}));
  EXPECT_NE(f.server->record_at_mute.at(0).find(R"("index":1)"), std::string::npos)
      << "muted before it was recorded: " << f.server->record_at_mute.at(0);

  // A stream that starts while quiet is muted too; after the unquiet, not.
  f.server->now->push_back(stream(5, "Video"));
  f.server->appeared(f.server->now->back());
  EXPECT_EQ(f.server->calls.back(), "mute 5");

  // The user unmuted one meanwhile, and muted another one themselves.
  (*f.server->now)[0].muted = false;
  (*f.server->now)[1].muted = true;
  f.server->calls.clear();
  f.unquiet_now();
  // Stream 1 is audible again by the user's hand, stream 2 was never muted here, and stream 4
  // refused its mute. That leaves stream 5, the one muted on appearing.
  EXPECT_EQ(f.server->calls, std::vector<std::string>{"unmute 5"});
  EXPECT_TRUE(f.record.changes().streams.empty());
  EXPECT_FALSE(std::filesystem::exists(f.tree / "changes.json"));

  f.server->now->push_back(stream(6, "Later"));
  // The unquiet may have cleared the watcher, and calling an empty std::function throws. With or
  // without a watcher, the last call must stay the unmute.
  if (f.server->appeared) f.server->appeared(f.server->now->back());
  EXPECT_EQ(f.server->calls.back(), "unmute 5") << "a stream starting after the unquiet was muted";
}

TEST(OtherAppsQuiet, AnUnquietBeforeTheServerListedTheStreamsLeavesThemAlone) {
  StreamsFixture f;
  f.server->now = {{stream(1, "Music")}};
  f.server->deferring = true;
  int muted = -1;
  f.quiet->quiet([&muted](int n) { muted = n; });
  // The listing is still held here, yet the unquiet must finish at once; unquiet_now() fails if it
  // waits for the answer.
  f.unquiet_now();
  f.server->answer_listings();
  // The overtaken quiet still reports back, with 0 streams muted, so its caller isn't left
  // waiting.
  EXPECT_EQ(muted, 0);
  EXPECT_TRUE(f.server->calls.empty());
}

TEST(StreamsToUnmute, MatchIndexAndApplicationAsAfterASoundServerRestart) {
  // An index alone can be reused, so process id and application must match as well. Stream 9
  // shares index and process id with its entry and still fails on the application name.
  const std::vector<MutedStream> muted{{7, "1007", "Music"}, {8, "1008", "Chat"}, {9, "1009", "Video"}};
  const std::vector<AppStream> now{stream(7, "Music", true),           // ours to unmute
                                   {8, "2222", "Chat", true, false},   // another process
                                   {9, "1009", "Other", true, false},  // another application
                                   stream(10, "Music", true)};         // index not ours
  EXPECT_EQ(streams_to_unmute(muted, now), std::vector<std::uint32_t>{7});
}

TEST(OtherAppsQuiet, KeepsTheRecordWhileNoSoundServerAnswers) {
  StreamsFixture f;
  // Written straight into the record, as if an earlier run had muted stream 7; this run's `quiet`
  // never muted anything.
  ASSERT_TRUE(f.record.set_streams({{7, "1007", "Music"}}));
  f.server->now = std::nullopt;
  f.unquiet_now();
  // The unquiet completes without a server but keeps the entry: dropping it would lose the only
  // note of which stream to unmute later.
  EXPECT_EQ(f.record.changes().streams.size(), 1u);

  // The next time it answers, what was left muted is unmuted and forgotten.
  f.server->now = {{stream(7, "Music", true)}};
  f.unquiet_now();
  EXPECT_EQ(f.server->calls, std::vector<std::string>{"unmute 7"});
  EXPECT_TRUE(f.record.changes().streams.empty());
}

// --- Notifications ---------------------------------------------------------

// A do-not-disturb switch in memory; records what the record file held
// when it was turned on.
class FakeDoNotDisturb final : public DoNotDisturb {
 public:
  // Kept outside the switch, which refers to it, so a test can read it while a NotificationHold
  // owns the switch, and two switches can share one state. It must outlive both.
  struct State {
    bool on = false;
    bool outlives = true;
    std::vector<std::string> record_at_on = {};
    std::filesystem::path record_file;
  };
  explicit FakeDoNotDisturb(State& state) : state_(state) {}
  std::string desktop() const override { return "gnome"; }
  std::string line() const override { return "line"; }
  Result<bool> is_on() override { return state_.on; }
  Status set(bool on) override {
    // The record is read before the state flips, so the copy shows whether the change had been
    // written first.
    if (on) state_.record_at_on.push_back(file_text(state_.record_file));
    state_.on = on;
    return success();
  }
  // True for a setting that stays on after the process ends. False stands for one that ends with
  // it and so needs no record.
  bool outlives_us() const override { return state_.outlives; }

 private:
  State& state_;
};

struct HoldFixture {
  FixtureTree tree;
  ChangeRecord record{tree / "changes.json"};
  FakeDoNotDisturb::State dnd{.record_file = tree / "changes.json"};
  std::vector<bool> changes;
  // Declared last because make() hands out references to `dnd` and `record` and captures `changes`
  // through `this`; all of them must be built before it and destroyed after it.
  std::unique_ptr<NotificationHold> hold = make();

  std::unique_ptr<NotificationHold> make() {
    return std::make_unique<NotificationHold>(std::make_unique<FakeDoNotDisturb>(dnd), record,
                                              [this](bool holding) { changes.push_back(holding); });
  }
};

TEST(NotificationHold, TurnsDoNotDisturbOnRecordedFirstAndRestoresWhatTheUserHad) {
  struct Case {
    const char* what;
    bool user_had_on;
    bool outlives;
    bool on_while_held;
    bool recorded;
  };
  const Case cases[] = {
      {"user's off: on, recorded, then off", false, true, true, true},
      {"user's on: left on, before and after", true, true, true, false},
      {"an inhibition that ends with us: not recorded", false, false, true, false},
  };
  for (const Case& c : cases) {
    HoldFixture f;
    f.dnd.on = c.user_had_on;
    f.dnd.outlives = c.outlives;
    ASSERT_TRUE(f.hold->hold(WallClock::now() + 1h)) << c.what;
    EXPECT_EQ(f.dnd.on, c.on_while_held) << c.what;
    if (c.recorded) {
      ASSERT_EQ(f.dnd.record_at_on.size(), 1u) << c.what;
      EXPECT_NE(f.dnd.record_at_on[0].find("gnome"), std::string::npos) << "turned on before it was recorded";
    } else {
      EXPECT_FALSE(std::filesystem::exists(f.tree / "changes.json")) << c.what;
    }
    f.hold->release();
    EXPECT_EQ(f.dnd.on, c.user_had_on) << c.what;
    EXPECT_FALSE(std::filesystem::exists(f.tree / "changes.json")) << c.what;
    // Holding and letting go are each reported once, even where the user's own setting was on and
    // the switch didn't change.
    EXPECT_EQ(f.changes, (std::vector<bool>{true, false})) << c.what;
  }
}

TEST(NotificationHold, EndsByItselfAtTheLaterOfItsEnds) {
  HoldFixture f;
  ASSERT_TRUE(f.hold->hold(WallClock::now() + 50ms));
  ASSERT_TRUE(f.hold->hold(WallClock::now() + 300ms));
  // The end only moves later: after 50ms and 300ms, asking for 100ms leaves it at 300ms.
  ASSERT_TRUE(f.hold->hold(WallClock::now() + 100ms)) << "an earlier end shortens nothing";
  const auto started = std::chrono::steady_clock::now();
  // Each iteration blocks until some source is due, so the hold's own timer drives the loop. The
  // 5s limit is tested between iterations.
  while (f.hold->holding() && std::chrono::steady_clock::now() - started < 5s)
    g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(f.hold->holding());
  // `started` is taken after the holds were made, so slightly less than 300ms remains. 200ms
  // allows for that and still rules out the 50ms and 100ms ends.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  EXPECT_FALSE(f.dnd.on);
  EXPECT_EQ(f.changes, (std::vector<bool>{true, false}));
}

TEST(NotificationHold, HoldsNothingWithoutASwitchOrForAnEndPassed) {
  HoldFixture f;
  EXPECT_FALSE(f.hold->hold(WallClock::now() - 1s));
  // This hold has no switch and its own empty callback, so it reports nothing to the fixture; it
  // must refuse even an end that lies ahead.
  NotificationHold none(nullptr, f.record, [](bool) {});
  EXPECT_FALSE(none.hold(WallClock::now() + 1h));
  EXPECT_FALSE(none.line());
  EXPECT_FALSE(f.dnd.on);
  EXPECT_TRUE(f.changes.empty());
}

TEST(NotificationHold, AStartAfterACrashTurnsOffOnlyWhatTheRecordNames) {
  for (const char* left : {"gnome", "xfce"}) {
    HoldFixture f;
    ASSERT_TRUE(f.record.set_notifications(left));
    f.dnd.on = true;
    // A second record on the same file plays the next start: it knows only what take_over() reads
    // from disk.
    ChangeRecord next(f.tree / "changes.json");
    next.take_over();
    FakeDoNotDisturb dnd(f.dnd);
    undo_left_notifications(&dnd, next);
    // The fake switch calls itself gnome. A record naming xfce belongs to another desktop, so the
    // switch stays on and the record stays for later.
    const bool ours = std::string(left) == "gnome";
    EXPECT_EQ(f.dnd.on, !ours) << left;
    EXPECT_EQ(std::filesystem::exists(f.tree / "changes.json"), !ours) << left;
  }
}

TEST(KnownDesktop, ReadsXdgCurrentDesktop) {
  // The value is a colon-separated list whose entries must match whole: `ubuntu:GNOME` is
  // recognised by its second entry, `GNOMEish` isn't.
  const std::map<std::string, std::optional<std::string>> cases{
      {"GNOME", "gnome"}, {"ubuntu:GNOME", "gnome"}, {"KDE", "kde"}, {"XFCE", "xfce"}, {"LXQt", {}},
      {"sway", {}},       {"GNOMEish", {}},          {"", {}},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(known_desktop(value.c_str()), expected) << value;
  EXPECT_EQ(known_desktop(nullptr), std::nullopt);
}

}  // namespace
}  // namespace okaylight::quiet
