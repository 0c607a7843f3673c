#include "shell/kv_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/glib_ptr.hpp"

namespace okaylight {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    GCharPtr made(g_dir_make_tmp("okaylight-kv-XXXXXX", nullptr));
    path_ = made.get();
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(StoreFileForm, MatchesTheSettingsLayoutByteForByte) {
  // Members arrive in the page's order; the file sorts them at every level.
  Json settings = Json::parse(R"({
    "defaultDevices": {"mic": "m1", "camera": "c1"},
    "autostart": false,
    "hotkey": "CmdOrCtrl+Shift+G",
    "hotkeyEnabled": true,
    "autoSurfaceLeadMinutes": 2,
    "distractions": {"focusMode": false, "pauseMedia": false, "silenceApps": false},
    "theme": "system",
    "onboarded": true,
    "hushPadNudgeDismissed": false,
    "Zebra": 1.5,
    "émoji": "café ☕"
  })");
  const std::string expected =
      "{\n"
      "  \"settings\": {\n"
      "    \"Zebra\": 1.5,\n"
      "    \"autoSurfaceLeadMinutes\": 2,\n"
      "    \"autostart\": false,\n"
      "    \"defaultDevices\": {\n"
      "      \"camera\": \"c1\",\n"
      "      \"mic\": \"m1\"\n"
      "    },\n"
      "    \"distractions\": {\n"
      "      \"focusMode\": false,\n"
      "      \"pauseMedia\": false,\n"
      "      \"silenceApps\": false\n"
      "    },\n"
      "    \"hotkey\": \"CmdOrCtrl+Shift+G\",\n"
      "    \"hotkeyEnabled\": true,\n"
      "    \"hushPadNudgeDismissed\": false,\n"
      "    \"onboarded\": true,\n"
      "    \"theme\": \"system\",\n"
      "    \"émoji\": \"café ☕\"\n"
      "  }\n"
      "}";
  EXPECT_EQ(format_store_file(Json{{"settings", settings}}), expected);
}

TEST(StoreFileForm, EmptyAndNestedContainers) {
  Json value = Json::parse(R"({"b": [], "a": {}, "c": [[1, {"y": null, "x": "q\"\n"}], []]})");
  const std::string expected =
      "{\n"
      "  \"a\": {},\n"
      "  \"b\": [],\n"
      "  \"c\": [\n"
      "    [\n"
      "      1,\n"
      "      {\n"
      "        \"x\": \"q\\\"\\n\",\n"
      "        \"y\": null\n"
      "      }\n"
      "    ],\n"
      "    []\n"
      "  ]\n"
      "}";
  EXPECT_EQ(format_store_file(value), expected);
  EXPECT_EQ(format_store_file(Json::object()), "{}");
}

TEST(KvStore, SavesIntoMissingFoldersAndReadsBack) {
  TempFolder temp;
  const fs::path file = temp.path() / "nested" / "app" / "settings.json";
  Json record = Json::parse(R"({"theme": "dark", "defaultDevices": {}, "n": -3, "f": 0.25, "u": "ü"})");
  {
    KvStore store(file, {.auto_save = false});
    EXPECT_EQ(store.length(), 0u);
    store.set("settings", record);
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(store.save().ok());
  }
  EXPECT_EQ(read_file(file).back(), '}');
  KvStore reopened(file, {.auto_save = false});
  auto loaded = reopened.get("settings");
  ASSERT_TRUE(loaded.has_value());
  // Same members and values; the file's order is its own.
  EXPECT_EQ(nlohmann::json::parse(loaded->dump()), nlohmann::json::parse(record.dump()));
  // No temporary file is left next to the settings.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(KvStore, UnusableFilesOpenEmptyOverTheDefaults) {
  const char* contents[] = {"", "not json", "{\"settings\": ", "[1, 2]", "\"text\"", "42", "null"};
  for (const char* text : contents) {
    SCOPED_TRACE(text);
    TempFolder temp;
    const fs::path file = temp.path() / "settings.json";
    write_file(file, text);
    KvStore store(file, {.auto_save = false, .defaults = Json{{"d", 1}}});
    EXPECT_EQ(store.keys(), std::vector<std::string>{"d"});
    // The next save replaces the broken file.
    store.set("settings", Json::object());
    ASSERT_TRUE(store.save().ok());
    EXPECT_EQ(read_file(file), "{\n  \"d\": 1,\n  \"settings\": {}\n}");
  }
  TempFolder temp;
  KvStore missing(temp.path() / "absent.json", {.auto_save = false});
  EXPECT_EQ(missing.length(), 0u);
  KvStore folder_instead_of_file(temp.path(), {.auto_save = false});
  EXPECT_EQ(folder_instead_of_file.length(), 0u);
}

TEST(KvStore, EntriesOperationsAndDefaults) {
  TempFolder temp;
  const fs::path file = temp.path() / "s.json";
  write_file(file, R"({"a": 1, "b": null})");
  KvStore store(file, {.auto_save = false, .defaults = Json{{"a", 0}, {"z", true}}});
  // The file overlays the defaults.
  EXPECT_EQ(store.get("a"), Json(1));
  // A stored null exists; an absent key does not.
  EXPECT_EQ(store.get("b"), Json(nullptr));
  EXPECT_FALSE(store.get("missing").has_value());
  EXPECT_TRUE(store.has("z"));
  EXPECT_EQ(store.entries().dump(), R"([["a",1],["z",true],["b",null]])");
  EXPECT_EQ(store.values().dump(), R"([1,true,null])");
  EXPECT_TRUE(store.remove("b"));
  EXPECT_FALSE(store.remove("b"));
  store.clear();
  EXPECT_EQ(store.length(), 0u);
  store.reset();
  EXPECT_EQ(store.entries().dump(), R"([["a",0],["z",true]])");
  store.set("a", 5);
  store.reload();
  EXPECT_EQ(store.get("a"), Json(1));
}

class AutoSave : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  void SetUp() override { context_ = g_main_context_new(); }
  void TearDown() override { g_main_context_unref(context_); }

  // Runs the context for `duration`.
  void run_for(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
      g_main_context_iteration(context_, FALSE);
      g_usleep(2000);
    }
  }

  // Runs the context until `file` exists or a generous limit passes.
  bool run_until_written(const fs::path& file) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!fs::exists(file) && Clock::now() < end) {
      g_main_context_iteration(context_, FALSE);
      g_usleep(2000);
    }
    return fs::exists(file);
  }

  static std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  }

  GMainContext* context_ = nullptr;
};

TEST_F(AutoSave, WritesOnceTheChangesPause) {
  TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  KvStore store(file, {}, context_);
  auto last_change = Clock::now();
  store.set("a", 1);
  run_for(std::chrono::milliseconds(60));
  // Only meaningful when the machine kept up: the delay cannot have passed.
  if (since(last_change) < std::chrono::milliseconds(KvStore::kAutoSaveDelayMs)) {
    EXPECT_FALSE(fs::exists(file));
  }
  last_change = Clock::now();
  store.set("b", 2);  // restarts the delay
  run_for(std::chrono::milliseconds(60));
  if (since(last_change) < std::chrono::milliseconds(KvStore::kAutoSaveDelayMs)) {
    EXPECT_FALSE(fs::exists(file));
  }
  ASSERT_TRUE(run_until_written(file));
  EXPECT_GE(since(last_change), std::chrono::milliseconds(KvStore::kAutoSaveDelayMs));
  EXPECT_EQ(read_file(file), "{\n  \"a\": 1,\n  \"b\": 2\n}");
  EXPECT_FALSE(store.save_pending());
}

TEST_F(AutoSave, ExplicitSaveWritesAtOnceAndCancelsThePendingOne) {
  TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  KvStore store(file, {}, context_);
  store.set("a", 1);
  EXPECT_TRUE(store.save_pending());
  ASSERT_TRUE(store.save().ok());
  EXPECT_FALSE(store.save_pending());
  EXPECT_EQ(read_file(file), "{\n  \"a\": 1\n}");
  // If the cancelled autosave still ran, it would restore the file we remove.
  fs::remove(file);
  run_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(AutoSave, OffMeansOnlyExplicitSavesAndClosingFlushesPending) {
  TempFolder temp;
  const fs::path manual = temp.path() / "manual.json";
  {
    KvStore store(manual, {.auto_save = false}, context_);
    store.set("a", 1);
    EXPECT_FALSE(store.save_pending());
    run_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(manual));
  }
  EXPECT_FALSE(fs::exists(manual));

  const fs::path automatic = temp.path() / "automatic.json";
  {
    KvStore store(automatic, {}, context_);
    store.set("a", 1);
  }
  // A change made just before the store closes is not lost.
  EXPECT_EQ(read_file(automatic), "{\n  \"a\": 1\n}");
}

}  // namespace
}  // namespace okaylight
