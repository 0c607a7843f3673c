/*
 * Sends page calls to the command layer and compares the answers, and what the fakes were asked to
 * do, with exact expectations. Most tests pass a parsed message through call() to
 * answer_page_call(), which replies through a callback. The fake window, the fake shortcut backend
 * and the page-settled callback write to one shared log, so a test can check their order and see
 * whether a refused call had effects. Turning raw text into a message is the job of
 * decode_page_call(), which is tested apart from the rest. Stores work on a real temporary folder
 * that goes away with the fixture.
 */
#include "commands/page_calls.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/glib_ptr.hpp"

namespace okaylight {
namespace {

namespace fs = std::filesystem;

// What the fakes were asked to do, in order.
using Log = std::vector<std::string>;

// Logs each request by name without its arguments. The log is borrowed and has to outlive the
// window.
struct FakeWindow : WindowControl {
  explicit FakeWindow(Log& log) : log(log) {}
  void show() override { log.push_back("show"); }
  void hide() override { log.push_back("hide"); }
  void focus() override { log.push_back("focus"); }
  void move(int, int) override { log.push_back("move"); }
  // Not logged, so asking about visibility does not disturb the expected effects.
  bool is_visible() const override { return false; }
  void start_dragging() override { log.push_back("start_dragging"); }
  // The true returned here is what the page must receive, as "ok:true" in the table of calls.
  bool prerender() override {
    log.push_back("prerender");
    return true;
  }
  void prerendered() override { log.push_back("prerendered"); }
  void page_painted() override { log.push_back("page_painted"); }
  Log& log;
};

// Grants every key, at once or, while `answer_later` is set, when told to.
struct FakeShortcutBackend final : ShortcutBackend {
  explicit FakeShortcutBackend(Log& log) : log(log) {}
  // Logs the key without its modifiers: "CmdOrCtrl+Shift+G" appears as "grab G". With answer_later
  // set, the callback is kept in waiting and the caller hears nothing until the test runs it.
  // There is room for one callback, so a second grab would replace the first.
  void grab(const Accelerator& accelerator, ShortcutDone done) override {
    log.push_back("grab " + accelerator.key);
    if (answer_later) {
      waiting = std::move(done);
    } else {
      done(success());
    }
  }
  void ungrab() override { log.push_back("ungrab"); }
  Log& log;
  bool answer_later = false;
  ShortcutDone waiting;
};

// Holds real stores, a real tray and real shortcuts around the fakes, wired together in targets_.
// Members are built in the order they are declared and several refer to earlier ones, so that
// order matters: log_ comes before its writers, folder_ before stores_, and targets_ last.
class PageCalls : public ::testing::Test {
 protected:
  // folder_ is the "app" folder inside the temporary one, so the parent is what has to be removed.
  ~PageCalls() override { fs::remove_all(folder_.parent_path()); }

  // The answer of a call answered at once.
  Result<Json> call(const Json& message) {
    // The callback writes to this local variable, so it must run before call() returns. A test
    // with a late answer has to hold its own variable and use answer_page_call() directly.
    std::optional<Result<Json>> answer;
    answer_page_call(targets_, message, [&answer](Result<Json> r) { answer.emplace(std::move(r)); });
    // Turns a missing answer into an ordinary failure, which the test reports instead of reading
    // an empty optional.
    if (!answer) return failure("no answer");
    return std::move(*answer);
  }
  // Parses the text itself and skips decode_page_call(), so the depth limit plays no part in tests
  // that use it.
  Result<Json> call(const char* message) { return call(Json::parse(message)); }

  // Creates the temporary folder but only names "app" inside it. A test that places a file there
  // first must create that folder. The extra level also means that a path climbing one step out
  // still ends inside the temporary folder, where it can be looked for.
  static fs::path make_folder() {
    GCharPtr made(g_dir_make_tmp("okaylight-calls-XXXXXX", nullptr));
    return fs::path(made.get()) / "app";
  }

  Log log_;
  fs::path folder_ = make_folder();
  FakeWindow window_{log_};
  StoreRegistry stores_{folder_};
  // No status item: the tray refuses a state as "tray not found".
  tray::Tray tray_{tray::TrayLinks{.window = window_,
                                   .window_size =
                                       [] {
                                         return tray::Size{420, 660};
                                       },
                                   .screen = [] { return tray::Screen{}; },
                                   .emit = [](const std::string&) {},
                                   .quit = [] {},
                                   .settings = [] { return nullptr; },
                                   .shortcut_label = [] { return std::nullopt; }}};
  // Must stay above shortcuts_, whose initializer sets it. Declared below, it would be reset to
  // nullptr after the pointer had been stored.
  FakeShortcutBackend* backend_ = nullptr;
  // The backend is handed over in a unique_ptr, and backend_ remains as a borrowed pointer through
  // which a test can steer it.
  GlobalShortcuts shortcuts_{[this] {
    auto backend = std::make_unique<FakeShortcutBackend>(log_);
    backend_ = backend.get();
    return backend;
  }()};
  // Counted apart from log_, so the page-ready callback does not show among the effects of a
  // shortcut call.
  int page_ready_calls_ = 0;
  // Leaves the keepsake and the quieting part unset. A test that needs a keepsake sets the pointer
  // itself.
  CallTargets targets_{window_,
                       stores_,
                       tray_,
                       &shortcuts_,
                       [this] { ++page_ready_calls_; },
                       [this] { log_.push_back("page settled"); }};
};

TEST_F(PageCalls, ThePageFindsWhatItKeptAndATooLargeStateLeavesTheLastOne) {
  // Owned by the test, with targets_ holding just a pointer, so calls that use it have to be made
  // while this variable lives.
  PageKeepsake keepsake;
  targets_.keepsake = &keepsake;
  // Nothing has been kept yet, which is answered with null and not with an error.
  EXPECT_EQ(call(R"({"cmd":"page:kept_state","args":{}})").value(), Json(nullptr));
  const Json kept = Json::parse(R"({"results":{"mic":{"state":"pass"}},"view":"preflight","openCard":null})");
  ASSERT_TRUE(call(Json{{"cmd", "page:keep_state"}, {"args", {{"state", kept}}}}));
  EXPECT_EQ(call(R"({"cmd":"page:kept_state"})").value(), kept);

  // The text alone fills the limit, and the {"detail":""} around it adds 13 bytes, so the state is
  // just over.
  const Json huge{{"detail", std::string(PageKeepsake::kLimitBytes, 'x')}};
  const Result<Json> refused = call(Json{{"cmd", "page:keep_state"}, {"args", {{"state", huge}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the page's state is larger than 65536 bytes");
  // A refused state must not clear or replace the one kept before.
  EXPECT_EQ(call(R"({"cmd":"page:kept_state"})").value(), kept);
}

TEST_F(PageCalls, EachCallDecodesItsArgumentsThenRunsItsBody) {
  struct Case {
    const char* message;
    // "ok:<json>" for an answer, else the exact rejection.
    const char* expected;
    // What the fakes saw; nothing when the body must not run.
    Log effects;
  };
  // Rejections such as "calendars are not ready yet" prove that decoding passed and the body ran,
  // which is why the same call with leadMinutes 31 fails with another text. A missing, null or
  // empty accelerator means no shortcut: the old one is released and nothing is grabbed. Arguments
  // in an array count as missing, since they are found by name. Names with a colon are rejected as
  // "for store:get", the others as "for command set_autostart".
  const Case cases[] = {
      // A verdict tells the shell the page works, whatever the tray does.
      {R"({"cmd":"set_tray_state","args":{"state":"ready"}})", "tray not found", {"page settled"}},
      {R"({"cmd":"set_tray_state","args":{"state":"checking"}})", "tray not found", {}},
      {R"({"cmd":"set_tray_state","args":{}})",
       "invalid arguments for command set_tray_state: missing `state`",
       {}},
      {R"({"cmd":"set_tray_state","args":{"state":3}})",
       "invalid arguments for command set_tray_state: `state` must be a text, not a number",
       {}},
      {R"({"cmd":"set_global_shortcut","args":{"accelerator":"CmdOrCtrl+Shift+G"}})",
       "ok:null",
       {"ungrab", "grab G"}},
      {R"({"cmd":"set_global_shortcut","args":{"accelerator":null}})", "ok:null", {"ungrab"}},
      {R"({"cmd":"set_global_shortcut","args":{}})", "ok:null", {"ungrab"}},
      {R"({"cmd":"set_global_shortcut","args":{"accelerator":""}})", "ok:null", {"ungrab"}},
      {R"({"cmd":"set_global_shortcut","args":{"accelerator":5}})",
       "invalid arguments for command set_global_shortcut: `accelerator` must be a text or null, not a "
       "number",
       {}},
      {R"({"cmd":"set_global_shortcut","args":{"accelerator":["G"]}})",
       "invalid arguments for command set_global_shortcut: `accelerator` must be a text or null, not an "
       "array",
       {}},
      {R"({"cmd":"set_autostart","args":{"enabled":"yes"}})",
       "invalid arguments for command set_autostart: `enabled` must be a boolean, not a text",
       {}},
      {R"({"cmd":"set_autostart","args":{"enabled":1}})",
       "invalid arguments for command set_autostart: `enabled` must be a boolean, not a number",
       {}},
      {R"({"cmd":"set_autostart","args":[true]})",
       "invalid arguments for command set_autostart: missing `enabled`",
       {}},
      {R"({"cmd":"open_privacy_settings","args":{"pane":null}})",
       "invalid arguments for command open_privacy_settings: `pane` must be a text, not null",
       {}},
      {R"({"cmd":"open_external_url","args":{}})",
       "invalid arguments for command open_external_url: missing `url`",
       {}},
      {R"({"cmd":"open_external_url"})",
       "invalid arguments for command open_external_url: missing `url`",
       {}},
      {R"({"cmd":"set_call_watch","args":{"enabled":true,"leadMinutes":2,"subscriptions":[],"calendarsOff":[]}})",
       "calendars are not ready yet",
       {}},
      {R"({"cmd":"set_call_watch","args":{"enabled":true,"leadMinutes":31,"subscriptions":[],"calendarsOff":[]}})",
       "invalid arguments for command set_call_watch: `leadMinutes` must be from 0 to 30, not 31",
       {}},
      {R"({"cmd":"set_call_watch","args":{"enabled":true,"leadMinutes":2.5,"subscriptions":[],"calendarsOff":[]}})",
       "invalid arguments for command set_call_watch: `leadMinutes` must be a whole number, not a number",
       {}},
      {R"({"cmd":"set_call_watch","args":{"enabled":true,"leadMinutes":2,"subscriptions":["a",3],"calendarsOff":[]}})",
       "invalid arguments for command set_call_watch: `subscriptions` must hold texts only, not a number",
       {}},
      {R"({"cmd":"set_call_watch","args":{"enabled":true,"leadMinutes":2,"subscriptions":[]}})",
       "invalid arguments for command set_call_watch: missing `calendarsOff`",
       {}},
      {R"({"cmd":"check_calendar_address","args":{}})",
       "invalid arguments for command check_calendar_address: missing `url`",
       {}},
      {R"({"cmd":"window:show","args":{}})", "ok:null", {"show"}},
      {R"({"cmd":"window:set_focus"})", "ok:null", {"focus"}},
      {R"({"cmd":"window:hide","args":{}})", "ok:null", {"hide"}},
      {R"({"cmd":"window:start_dragging","args":{}})", "ok:null", {"start_dragging"}},
      {R"({"cmd":"window:prerender","args":{}})", "ok:true", {"prerender"}},
      {R"({"cmd":"window:prerendered","args":null})", "ok:null", {"prerendered"}},
      {R"({"cmd":"window:page_painted","args":{}})", "ok:null", {"page_painted"}},
      {R"({"cmd":"page:keep_state","args":{"state":[1]}})",
       "invalid arguments for page:keep_state: `state` must be an object",
       {}},
      {R"({"cmd":"page:keep_state","args":{}})",
       "invalid arguments for page:keep_state: `state` must be an object",
       {}},
      // Without a keepsake (as in these targets) nothing is kept.
      {R"({"cmd":"page:keep_state","args":{"state":{}}})", "the page's state cannot be kept here", {}},
      {R"({"cmd":"page:kept_state","args":{}})", "ok:null", {}},
      {R"({"cmd":"store:get","args":{"path":"settings.json","key":"k"}})",
       "store not loaded: settings.json",
       {}},
      {R"({"cmd":"store:get","args":{"key":"k"}})",
       "invalid arguments for store:get: `path` must be a text",
       {}},
      {R"({"cmd":"store:load","args":{"path":"other.json","autoSave":"yes"}})",
       "invalid arguments for store:load: `autoSave` must be a boolean",
       {}},
      {R"({"cmd":"store:load","args":{"path":"other.json","defaults":[]}})",
       "invalid arguments for store:load: `defaults` must be an object",
       {}},
      // Without the quieting part (as in these targets) a decoded call is
      // refused by its body.
      {R"({"cmd":"hold_notifications","args":{"until":1765900000000}})",
       "quieting the desktop is not available",
       {}},
      {R"({"cmd":"hold_notifications","args":{}})", "quieting the desktop is not available", {}},
      {R"({"cmd":"hold_notifications","args":{"until":"soon"}})",
       "invalid arguments for command hold_notifications: `until` must be a time in milliseconds since 1970, "
       "or "
       "null",
       {}},
      {R"({"cmd":"hold_notifications","args":{"until":1e300}})",
       "invalid arguments for command hold_notifications: `until` must be a time in milliseconds since 1970, "
       "or "
       "null",
       {}},
      {R"({"cmd":"pause_media"})", "quieting the desktop is not available", {}},
  };
  // The rows share one fixture and its state. A row that opened settings.json would break a later
  // one that expects "store not loaded".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Effects are compared row by row, so those of the row before have to go.
    log_.clear();
    const Result<Json> answer = call(c.message);
    const std::string expected = c.expected;
    // The first three characters are the marker and the rest is the answer as JSON text: "ok:true"
    // must match a dump of true.
    if (expected.starts_with("ok:")) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer.value().dump(), expected.substr(3));
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), expected);
    }
    // Checked for refusals too, because a call can have effects and still fail: the "ready" state
    // logs "page settled" before the tray refuses it.
    EXPECT_EQ(log_, c.effects);
  }
}

// Names must match exactly, including case and spaces. Plausible relatives of real calls, such as
// store:delete and window:close, are refused like any other unknown name.
TEST_F(PageCalls, NamesOutsideTheTableAreUnknown) {
  const char* refused[] = {
      R"({"cmd":"Set_Tray_State","args":{"state":"ready"}})",
      R"({"cmd":"SET_AUTOSTART","args":{"enabled":true}})",
      R"({"cmd":"set_tray_state ","args":{"state":"ready"}})",
      R"({"cmd":"","args":{}})",
      R"({"cmd":"quit","args":{}})",
      R"({"cmd":"window:close","args":{}})",
      R"({"cmd":"window:set_position","args":{"x":0,"y":0}})",
      R"({"cmd":"store:delete","args":{"path":"settings.json","key":"k"}})",
      R"({"cmd":"store:compact","args":{"path":"settings.json"}})",
      R"({"cmd":"fs:read_file","args":{"path":"/etc/passwd"}})",
  };
  for (const char* message : refused) {
    SCOPED_TRACE(message);
    const auto answer = call(message);
    ASSERT_FALSE(answer.ok());
    // The name is quoted back unchanged, so the trailing space of "set_tray_state " is part of the
    // expected text.
    EXPECT_EQ(answer.error(), "unknown command: " + Json::parse(message)["cmd"].get<std::string>());
  }
  EXPECT_EQ(call(R"({"args":{}})").error(), "malformed call: `cmd` must be a text");
  // A message that is a bare text instead of an object gets the same rejection as one without cmd.
  EXPECT_EQ(call(R"("camera_in_use")").error(), "malformed call: `cmd` must be a text");
  // The log was not cleared on the way, so this covers all the calls above.
  EXPECT_TRUE(log_.empty());
}

// The values depend on the machine, so the test checks types and shape alone. Missing args and
// unknown ones such as "ignored" do no harm here.
TEST_F(PageCalls, QuestionsToTheSystemAnswerInTheirShape) {
  EXPECT_TRUE(call(R"({"cmd":"camera_in_use","args":{}})").value().is_boolean());
  EXPECT_TRUE(call(R"({"cmd":"autostart_enabled"})").value().is_boolean());
  // The page reads {kind, label} in this order.
  const Json network = call(R"({"cmd":"active_network","args":{"ignored":1}})").value();
  ASSERT_TRUE(network.is_object());
  EXPECT_EQ(network.size(), 2u);
  // Compares the first key in iteration order, as looking up "kind" by name would not notice a
  // changed order.
  EXPECT_EQ(network.begin().key(), "kind");
  EXPECT_TRUE(network["label"].is_string());
}

TEST_F(PageCalls, TheShortcutIsAnsweredWhenTheDesktopHasAnswered) {
  // From here on the fake keeps the callback, standing in for a desktop that takes its time.
  backend_->answer_later = true;
  std::optional<Result<Json>> answer;
  answer_page_call(targets_, Json::parse(R"({"cmd":"set_global_shortcut","args":{"accelerator":"Alt+K"}})"),
                   [&answer](Result<Json> r) { answer.emplace(std::move(r)); });
  // The page sends its shortcut once it listens to events.
  EXPECT_EQ(page_ready_calls_, 1);
  // The old shortcut is released and the new one requested during the call itself. What waits is
  // the answer to the page.
  EXPECT_EQ(log_, (Log{"ungrab", "grab K"}));
  EXPECT_FALSE(answer.has_value());
  // Plays the desktop's reply. The page's answer must arrive within this call, as the next line
  // looks for it at once.
  backend_->waiting(success());
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value(), Json(nullptr));

  // Without shortcuts the call is refused at once, so call() can be used again.
  targets_.shortcuts = nullptr;
  EXPECT_EQ(call(R"({"cmd":"set_global_shortcut","args":{"accelerator":"Alt+K"}})").error(),
            "global shortcuts are not ready yet");
}

TEST_F(PageCalls, StoreRoundTrip) {
  ASSERT_TRUE(
      call(R"({"cmd":"store:load","args":{"path":"settings.json","autoSave":true,"defaults":null}})").ok());
  // The exists field tells a key that was never set from one set to null. The null given for
  // defaults in the load above counts as no defaults.
  EXPECT_EQ(call(R"({"cmd":"store:get","args":{"path":"settings.json","key":"settings"}})").value().dump(),
            R"({"exists":false,"value":null})");
  ASSERT_TRUE(
      call(R"({"cmd":"store:set","args":{"path":"settings.json","key":"settings","value":{"theme":"dark"}}})")
          .ok());
  EXPECT_EQ(call(R"({"cmd":"store:get","args":{"path":"settings.json","key":"settings"}})").value().dump(),
            R"({"exists":true,"value":{"theme":"dark"}})");
  // A missing value is stored as null, which exists.
  ASSERT_TRUE(call(R"({"cmd":"store:set","args":{"path":"settings.json","key":"n"}})").ok());
  EXPECT_EQ(call(R"({"cmd":"store:get","args":{"path":"settings.json","key":"n"}})").value().dump(),
            R"({"exists":true,"value":null})");
  ASSERT_TRUE(call(R"({"cmd":"store:save","args":{"path":"settings.json"}})").ok());
  // The fixture only names this folder, so the store has to create it in order to save.
  EXPECT_TRUE(fs::exists(folder_ / "settings.json"));
  EXPECT_EQ(call(R"({"cmd":"store:get","args":{"path":"settings.json"}})").error(),
            "invalid arguments for store:get: `key` must be a text");
  // A store opened again is shared as it was first opened.
  ASSERT_TRUE(call(R"({"cmd":"store:load","args":{"path":"settings.json","defaults":{"settings":1}}})").ok());
  // The defaults of the second load must not replace the value already set.
  EXPECT_EQ(call(R"({"cmd":"store:get","args":{"path":"settings.json","key":"settings"}})").value().dump(),
            R"({"exists":true,"value":{"theme":"dark"}})");
}

// Reads in binary mode so that the bytes arrive unchanged. A file that cannot be opened gives an
// empty text.
std::string read_fixture(const std::string& name) {
  std::ifstream in(fs::path(OKAYLIGHT_TEST_FIXTURES) / "store" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PageCalls, CallsNestedTooDeepAreRefusedBeforeAnythingRuns) {
  // 100,000 levels: copying the arguments level by level would overflow the stack.
  const Result<Json> deep = decode_page_call(read_fixture("deep-page-call.json").c_str());
  // The text must be refused while it is being decoded, before a command is looked up or its
  // arguments are copied.
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "malformed call: nested deeper than 128 levels");

  struct Case {
    std::string text;
    std::optional<std::string> error;
  };
  // The message object around args is a level of its own: 127 arrays plus that object make 128,
  // which is allowed. The row with one more array reaches 129 and is refused. The unknown name "x"
  // still decodes, since names are checked later.
  const std::string at_bound = std::string(127, '[') + std::string(127, ']');
  const std::vector<Case> cases = {
      {R"({"cmd":"camera_in_use","args":{}})", std::nullopt},
      {R"({"cmd":"x","args":)" + at_bound + "}", std::nullopt},
      {R"({"cmd":"x","args":[)" + at_bound + "]}", "malformed call: nested deeper than 128 levels"},
      {R"({"cmd":"x","args":)", "malformed call: not valid JSON"},
      {"", "malformed call: not valid JSON"},
  };
  for (const Case& c : cases) {
    // Shortened, as the nested texts are hundreds of characters long.
    SCOPED_TRACE(c.text.substr(0, 40));
    const Result<Json> decoded = decode_page_call(c.text.c_str());
    EXPECT_EQ(decoded.ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(decoded.error(), *c.error);
    }
  }
  // A null pointer has a message of its own, distinct from the one for an empty text.
  EXPECT_EQ(decode_page_call(nullptr).error(), "malformed call");
}

TEST_F(PageCalls, ADeepStoredFileReadsAsNoSettings) {
  // The file has to be there before the store is opened, so the test creates the folder itself.
  fs::create_directories(folder_);
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the load reads it.
  std::ofstream(folder_ / "settings.json", std::ios::binary) << read_fixture("deep-settings.json");
  // Loading succeeds in spite of the unusable file, and the page goes on as if nothing had been
  // stored.
  ASSERT_TRUE(call(R"({"cmd":"store:load","args":{"path":"settings.json","autoSave":true}})").ok());
  EXPECT_EQ(call(R"({"cmd":"store:get","args":{"path":"settings.json","key":"settings"}})").value().dump(),
            R"({"exists":false,"value":null})");
}

TEST_F(PageCalls, RejectionsShowTheNulTheyQuote) {
  // Opened so that the last row means something: settings.json is loaded, but the same name with a
  // NUL at its end must not be taken for it.
  ASSERT_TRUE(call(R"({"cmd":"store:load","args":{"path":"settings.json"}})").ok());
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"cmd", std::string("camera_in_use\0x", 15)}}, "unknown command: camera_in_use\\u0000x"},
      {{{"cmd", "store:load"}, {"args", {{"path", std::string("a\0/../x", 7)}}}},
       "store path must be a plain file name: a\\u0000/../x"},
      {{{"cmd", "store:get"}, {"args", {{"path", std::string("settings.json\0", 14)}, {"key", "k"}}}},
       "store not loaded: settings.json\\u0000"},
  };
  for (const auto& [message, text] : cases) {
    const Result<Json> answer = call(message);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), text);
    // Read as a C string, as it reaches the page, the text is whole.
    EXPECT_EQ(std::string(answer.error().c_str()), text);
  }
}

TEST_F(PageCalls, StorePathsStayInsideTheAppFolder) {
  // Covers climbing out, an absolute path, a subfolder, the two dot names and an empty name.
  // Subfolders are refused too, even though they would stay inside.
  const char* paths[] = {"../escape.json", "/tmp/abs.json", "sub/dir.json", "..", ".", ""};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    Json message = {{"cmd", "store:load"}, {"args", {{"path", path}}}};
    auto answer = call(message);
    EXPECT_FALSE(answer.ok());
  }
  EXPECT_TRUE(is_plain_file_name("settings.json"));
  // Leading dots alone are no reason to refuse a name: "..settings" is an ordinary file name,
  // unlike ".." itself.
  EXPECT_TRUE(is_plain_file_name("..settings"));
  // This is where "../escape.json" would have landed if it had been joined to the app folder.
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "escape.json"));
}

}  // namespace
}  // namespace okaylight
