#include "shell/page_calls.hpp"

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

struct FakeWindow : WindowControl {
  std::vector<std::string> calls;
  bool visible = false;
  void show() override { calls.push_back("show"); }
  void hide() override { calls.push_back("hide"); }
  void focus() override { calls.push_back("focus"); }
  void move(int, int) override { calls.push_back("move"); }
  bool is_visible() const override { return visible; }
  void start_dragging() override { calls.push_back("start_dragging"); }
  bool prerender() override {
    calls.push_back("prerender");
    return true;
  }
  void prerendered() override { calls.push_back("prerendered"); }
};

class PageCalls : public ::testing::Test {
 protected:
  PageCalls() {
    commands_.camera_in_use = [] { return true; };
  }
  ~PageCalls() override { fs::remove_all(folder_.parent_path()); }

  Result<Json> call(const Json& message) {
    std::optional<Result<Json>> answer;
    answer_page_call(facilities_, message, [&answer](Result<Json> r) { answer.emplace(std::move(r)); });
    if (!answer) return failure("no answer");
    return std::move(*answer);
  }
  Result<Json> call(const char* message) { return call(Json::parse(message)); }

  static fs::path make_folder() {
    GCharPtr made(g_dir_make_tmp("okaylight-calls-XXXXXX", nullptr));
    return fs::path(made.get()) / "app";
  }

  fs::path folder_ = make_folder();
  CommandBodies commands_;
  FakeWindow window_;
  StoreRegistry stores_{folder_};
  std::vector<std::string> emitted_;
  PageFacilities facilities_{commands_, window_, stores_,
                             [this](const std::string& event, const Json& payload) {
                               emitted_.push_back(event + " " + payload.dump());
                             }};
};

TEST_F(PageCalls, RoutesCommandsAndGrantedFacilities) {
  EXPECT_EQ(call(R"({"cmd":"camera_in_use","args":{}})").value(), Json(true));
  EXPECT_EQ(call(R"({"cmd":"camera_in_use"})").value(), Json(true));
  EXPECT_EQ(call(R"({"cmd":"window:show","args":{}})").value(), Json(nullptr));
  EXPECT_EQ(call(R"({"cmd":"window:set_focus","args":{}})").value(), Json(nullptr));
  EXPECT_EQ(call(R"({"cmd":"window:hide","args":{}})").value(), Json(nullptr));
  EXPECT_EQ(call(R"({"cmd":"window:start_dragging","args":{}})").value(), Json(nullptr));
  EXPECT_EQ(call(R"({"cmd":"window:is_visible","args":{}})").value(), Json(false));
  EXPECT_EQ(call(R"({"cmd":"window:prerender","args":{}})").value(), Json(true));
  EXPECT_EQ(call(R"({"cmd":"window:prerendered","args":{}})").value(), Json(nullptr));
  EXPECT_EQ(window_.calls, (std::vector<std::string>{"show", "focus", "hide", "start_dragging", "prerender",
                                                     "prerendered"}));
  EXPECT_EQ(call(R"({"cmd":"event:emit","args":{"event":"run-preflight","payload":null}})").value(),
            Json(nullptr));
  EXPECT_EQ(emitted_, std::vector<std::string>{"run-preflight null"});
}

TEST_F(PageCalls, RefusesEverythingElse) {
  const char* refused[] = {
      R"({"cmd":"set_tray_state","args":{"state":"ready"}})",  // no body in this build
      R"({"cmd":"window:close","args":{}})",
      R"({"cmd":"window:destroy","args":{}})",
      R"({"cmd":"window:set_position","args":{"x":0,"y":0}})",
      R"({"cmd":"store:compact","args":{"path":"settings.json"}})",
      R"({"cmd":"fs:read_file","args":{"path":"/etc/passwd"}})",
      R"({"cmd":"shell:open","args":{}})",
      R"({"cmd":"Camera_In_Use","args":{}})",
  };
  for (const char* message : refused) {
    SCOPED_TRACE(message);
    auto answer = call(message);
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().starts_with("unknown command: ")) << answer.error();
  }
  EXPECT_TRUE(window_.calls.empty());
  EXPECT_FALSE(call(R"({"args":{}})").ok());
  EXPECT_FALSE(call(R"("camera_in_use")").ok());
  EXPECT_FALSE(call(R"({"cmd":"event:emit","args":{"event":"bad name();"}})").ok());
  EXPECT_TRUE(emitted_.empty());
}

TEST_F(PageCalls, StoreRoundTrip) {
  EXPECT_FALSE(call(R"({"cmd":"store:get","args":{"path":"settings.json","key":"settings"}})").ok());
  ASSERT_TRUE(
      call(R"({"cmd":"store:load","args":{"path":"settings.json","autoSave":true,"defaults":null}})").ok());
  EXPECT_EQ(call(R"({"cmd":"store:get","args":{"path":"settings.json","key":"settings"}})").value().dump(),
            R"({"exists":false,"value":null})");
  ASSERT_TRUE(
      call(R"({"cmd":"store:set","args":{"path":"settings.json","key":"settings","value":{"theme":"dark"}}})")
          .ok());
  EXPECT_EQ(call(R"({"cmd":"store:get","args":{"path":"settings.json","key":"settings"}})").value().dump(),
            R"({"exists":true,"value":{"theme":"dark"}})");
  EXPECT_EQ(call(R"({"cmd":"store:has","args":{"path":"settings.json","key":"settings"}})").value(),
            Json(true));
  EXPECT_EQ(call(R"({"cmd":"store:length","args":{"path":"settings.json"}})").value(), Json(1));
  EXPECT_EQ(call(R"({"cmd":"store:keys","args":{"path":"settings.json"}})").value().dump(),
            R"(["settings"])");
  ASSERT_TRUE(call(R"({"cmd":"store:save","args":{"path":"settings.json"}})").ok());
  EXPECT_TRUE(fs::exists(folder_ / "settings.json"));
  EXPECT_FALSE(call(R"({"cmd":"store:get","args":{"path":"settings.json"}})").ok());
  EXPECT_FALSE(call(R"({"cmd":"store:load","args":{"path":"other.json","autoSave":"yes"}})").ok());
}

std::string read_fixture(const std::string& name) {
  std::ifstream in(fs::path(OKAYLIGHT_TEST_FIXTURES) / "store" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PageCalls, CallsNestedTooDeepAreRefusedBeforeAnythingRuns) {
  // 100,000 levels: copying the arguments level by level would overflow the stack.
  const Result<Json> deep = decode_page_call(read_fixture("deep-page-call.json").c_str());
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "malformed call: nested deeper than 128 levels");

  struct Case {
    std::string text;
    std::optional<std::string> error;
  };
  const std::string at_bound = std::string(127, '[') + std::string(127, ']');
  const std::vector<Case> cases = {
      {R"({"cmd":"camera_in_use","args":{}})", std::nullopt},
      {R"({"cmd":"x","args":)" + at_bound + "}", std::nullopt},
      {R"({"cmd":"x","args":[)" + at_bound + "]}", "malformed call: nested deeper than 128 levels"},
      {R"({"cmd":"x","args":)", "malformed call: not valid JSON"},
      {"", "malformed call: not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const Result<Json> decoded = decode_page_call(c.text.c_str());
    EXPECT_EQ(decoded.ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(decoded.error(), *c.error);
    }
  }
  EXPECT_EQ(decode_page_call(nullptr).error(), "malformed call");
}

TEST_F(PageCalls, ADeepStoredFileReadsAsNoSettings) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "settings.json", std::ios::binary) << read_fixture("deep-settings.json");
  ASSERT_TRUE(call(R"({"cmd":"store:load","args":{"path":"settings.json","autoSave":true}})").ok());
  EXPECT_EQ(call(R"({"cmd":"store:get","args":{"path":"settings.json","key":"settings"}})").value().dump(),
            R"({"exists":false,"value":null})");
}

TEST_F(PageCalls, RejectionsShowTheNulTheyQuote) {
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
  const char* paths[] = {"../escape.json", "/tmp/abs.json", "sub/dir.json", "..", ".", ""};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    Json message = {{"cmd", "store:load"}, {"args", {{"path", path}}}};
    auto answer = call(message);
    EXPECT_FALSE(answer.ok());
  }
  EXPECT_TRUE(is_plain_file_name("settings.json"));
  EXPECT_TRUE(is_plain_file_name("..settings"));
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "escape.json"));
}

}  // namespace
}  // namespace okaylight
