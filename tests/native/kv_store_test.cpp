/*
 * Tests the JSON store behind the settings file, in three layers. The StoreFileForm tests fix the
 * exact text that format_store_file writes: sorted members, two-space indents and one-line output
 * below a certain depth. The KvStore tests open, change, save and reopen real files in a temporary
 * folder, covering broken, missing and too deeply nested input, where the defaults take over. The
 * AutoSave tests pass the store a GLib context of their own and run it by hand, so that they
 * decide when a delayed save may happen.
 */
#include "store/kv_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/glib_ptr.hpp"

namespace okaylight {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for one test and deletes it with its contents. Declare it before a store
// that writes into it: locals are destroyed in reverse order, so the store, which may still save
// while closing, goes first.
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
  // Binary mode keeps line ends as they are, which the byte-for-byte comparisons need. A file that
  // cannot be opened reads as an empty string.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& file, const std::string& text) {
  // The stream is a temporary and closes at the end of the statement, so the text is in the file
  // before a store opens it on the next line.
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
  // Members sort by their bytes, not by alphabet: "Zebra" comes before the lower-case names,
  // "autoSurface…" before "autostart" because S precedes s, and "émoji" last because its first
  // UTF-8 byte lies above ASCII. Text outside ASCII is written as it is, and no newline follows
  // the last brace.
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
  // Empty containers stay on one line at whatever level they occur here, array elements keep their
  // order while object members are sorted, and the quote and the newline in "x" are escaped.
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

// `depth` arrays, one inside the other: [[...[]...]].
Json nested_arrays(std::size_t depth) {
  // A depth of 3 gives "[[[]]]"; the innermost array is empty and counts as a level.
  return Json::parse(std::string(depth, '[') + std::string(depth, ']'));
}

TEST(StoreFileForm, DeepContainersAreWrittenOnOneLine) {
  Json value = nested_arrays(3);
  // Each round wraps the value in an object and an array, so six rounds add twelve levels to the
  // first three. Inserting "b" before "a" shows that members are sorted in the indented part and
  // in the one-line part alike.
  for (int level = 0; level < 6; ++level) value = Json::array({1, Json{{"b", value}, {"a", "x"}}});
  // Indented down to the eighth level, which is written in one line, members still sorted.
  const std::string expected =
      "{\n"
      "  \"k\": [\n"
      "    1,\n"
      "    {\n"
      "      \"a\": \"x\",\n"
      "      \"b\": [\n"
      "        1,\n"
      "        {\n"
      "          \"a\": \"x\",\n"
      "          \"b\": [\n"
      "            1,\n"
      "            {\n"
      "              \"a\": \"x\",\n"
      "              \"b\": [\n"
      "                1,\n"
      "                {\"a\":\"x\",\"b\":[1,{\"a\":\"x\",\"b\":[1,{\"a\":\"x\",\"b\":[[[]]]}]}]}\n"
      "              ]\n"
      "            }\n"
      "          ]\n"
      "        }\n"
      "      ]\n"
      "    }\n"
      "  ]\n"
      "}";
  // Three of the six wrapped objects come out indented. The fourth starts eight steps in, at 16
  // spaces, and from there on everything goes on one line without spaces.
  const std::string text = format_store_file(Json{{"k", value}});
  EXPECT_EQ(text, expected);
  // Reads back as the same value (member order aside).
  EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(Json{{"k", value}}.dump()));
}

TEST(StoreFileForm, SizeGrowsWithTheValueNotWithTheSquareOfItsDepth) {
  // Indented at every level, this value would take about 2·127² bytes.
  const Json deepest = Json{{"k", nested_arrays(kMaxJsonDepth - 1)}};
  // Compact, the value takes 6 bytes for the object and its key and 252 for the brackets, 258 in
  // all, so the limit is 1,032 bytes. Indenting each level would need some 32,000.
  EXPECT_LT(format_store_file(deepest).size(), 4 * deepest.dump().size());
}

std::string fixture(const std::string& name) {
  return read_file(fs::path(OKAYLIGHT_TEST_FIXTURES) / "store" / name);
}

// The fixtures nest 100,000 arrays: copied or written level by level, such a
// value overflows the stack.
TEST(KvStore, FilesNestedTooDeepOpenAsTheDefaults) {
  for (const char* name : {"deep-settings.json", "deep-other-key.json"}) {
    SCOPED_TRACE(name);
    TempFolder temp;
    const fs::path file = temp.path() / "settings.json";
    write_file(file, fixture(name));
    // With auto_save off, nothing but the explicit save() below writes the file, so what is read
    // back is the work of that one call.
    KvStore store(file, {.auto_save = false, .defaults = Json{{"d", 1}}});
    EXPECT_FALSE(store.get("settings").has_value());
    // The next save replaces the file with one that opens again, the
    // defaults alone beside the new entry.
    ASSERT_TRUE(store.set("settings", Json{{"theme", "dark"}}).ok());
    ASSERT_TRUE(store.save().ok());
    // Nothing of the fixture survives, whichever key holds the deep value: the file is dropped as
    // a whole, not entry by entry.
    EXPECT_EQ(read_file(file), "{\n  \"d\": 1,\n  \"settings\": {\n    \"theme\": \"dark\"\n  }\n}");
  }
}

TEST(KvStore, NestingUpToTheBoundIsKeptAndBeyondRefused) {
  TempFolder temp;
  const fs::path file = temp.path() / "s.json";
  // The top-level object is the first level of the file.
  write_file(file, "{\"k\": " + nested_arrays(kMaxJsonDepth - 1).dump() + "}");
  {
    KvStore store(file, {.auto_save = false});
    // 126 arrays inside the top-level object make exactly 127 levels, so the file is still read.
    EXPECT_EQ(store.get("k"), nested_arrays(kMaxJsonDepth - 1));
    // The bound counts the object that will hold the value: 127 arrays plus that object are 128
    // levels, one too many. The value is refused here and not first when saving.
    const Status refused = store.set("deeper", nested_arrays(kMaxJsonDepth));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "value nested deeper than 127 levels");
    // A refused set() leaves no entry behind, and the store goes on taking and saving others.
    EXPECT_FALSE(store.get("deeper").has_value());
    ASSERT_TRUE(store.set("k2", nested_arrays(kMaxJsonDepth - 1)).ok());
    ASSERT_TRUE(store.save().ok());
  }
  // A new store on the same path can know "k2" only from the disk, so this proves that a value at
  // the bound survives writing as well as reading.
  EXPECT_EQ(KvStore(file, {.auto_save = false}).get("k2"), nested_arrays(kMaxJsonDepth - 1));

  write_file(file, "{\"k\": " + nested_arrays(kMaxJsonDepth).dump() + "}");
  EXPECT_FALSE(KvStore(file, {.auto_save = false}).get("k").has_value());
  // The defaults obey the same bound as the file. Here no file exists, so the missing "k" can only
  // mean that the too deep defaults were left out.
  KvStore deep_defaults(temp.path() / "absent.json",
                        {.auto_save = false, .defaults = Json{{"k", nested_arrays(kMaxJsonDepth)}}});
  EXPECT_FALSE(deep_defaults.get("k").has_value());
}

TEST(KvStore, OpeningRemovesTemporaryFilesOfKilledSaves) {
  TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  write_file(file, R"({"a": 1})");
  // A leftover is the store's own file name, a dot and exactly six letters or digits. The names
  // below each miss that by one point: three, five or seven characters, a hyphen, or another file
  // name in front.
  const std::vector<std::string> leftovers = {"settings.json.Ab3xY9", "settings.json.ZZZZZZ"};
  const std::vector<std::string> others = {"settings.json.tmp",     "settings.json.ABCDE",
                                           "settings.json.ABCDEFG", "settings.json.AB-DEF",
                                           "other.json.ABCDEF",     "xsettings.json.ABCDEF"};
  for (const std::string& name : leftovers) write_file(temp.path() / name, "{\"half");
  for (const std::string& name : others) write_file(temp.path() / name, "kept");
  // Six letters fit the pattern, but a folder is not a leftover and must stay.
  fs::create_directory(temp.path() / "settings.json.FOLDER");

  KvStore store(file, {.auto_save = false});
  EXPECT_EQ(store.get("a"), Json(1));
  for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(temp.path() / name)) << name;
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(temp.path() / name)) << name;
  EXPECT_TRUE(fs::is_directory(temp.path() / "settings.json.FOLDER"));
}

TEST(KvStore, SavesIntoMissingFoldersAndReadsBack) {
  TempFolder temp;
  const fs::path file = temp.path() / "nested" / "app" / "settings.json";
  Json record = Json::parse(R"({"theme": "dark", "defaultDevices": {}, "n": -3, "f": 0.25, "u": "ü"})");
  {
    KvStore store(file, {.auto_save = false});
    EXPECT_FALSE(store.get("settings").has_value());
    ASSERT_TRUE(store.set("settings", record).ok());
    // set() changes only the value in memory; neither the file nor its missing parent folders are
    // needed until save().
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
  // The first three are not complete JSON. The rest parse, but their top level is no object and so
  // has no keys to offer; they are treated just like the broken ones.
  const char* contents[] = {"", "not json", "{\"settings\": ", "[1, 2]", "\"text\"", "42", "null"};
  for (const char* text : contents) {
    SCOPED_TRACE(text);
    TempFolder temp;
    const fs::path file = temp.path() / "settings.json";
    write_file(file, text);
    KvStore store(file, {.auto_save = false, .defaults = Json{{"d", 1}}});
    // The next save replaces the broken file: the defaults alone beside the
    // new entry.
    ASSERT_TRUE(store.set("settings", Json::object()).ok());
    ASSERT_TRUE(store.save().ok());
    EXPECT_EQ(read_file(file), "{\n  \"d\": 1,\n  \"settings\": {}\n}");
  }
  TempFolder temp;
  KvStore missing(temp.path() / "absent.json", {.auto_save = false, .defaults = Json{{"d", 1}}});
  EXPECT_EQ(missing.get("d"), Json(1));
  // The path exists but names a folder, so it cannot be read as a file; opening still succeeds
  // with the defaults.
  KvStore folder_instead_of_file(temp.path(), {.auto_save = false, .defaults = Json{{"d", 1}}});
  EXPECT_EQ(folder_instead_of_file.get("d"), Json(1));
}

TEST(KvStore, TheFileOverlaysTheDefaults) {
  TempFolder temp;
  const fs::path file = temp.path() / "s.json";
  write_file(file, R"({"a": 1, "b": null})");
  // The two sources meet key by key: "a" is in both and the file's 1 beats the default 0, "z"
  // comes from the defaults alone, "b" from the file alone.
  KvStore store(file, {.auto_save = false, .defaults = Json{{"a", 0}, {"z", true}}});
  EXPECT_EQ(store.get("a"), Json(1));
  EXPECT_EQ(store.get("z"), Json(true));
  // A stored null exists; an absent key does not.
  EXPECT_EQ(store.get("b"), Json(nullptr));
  EXPECT_FALSE(store.get("missing").has_value());
}

class AutoSave : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  // A context of its own keeps the delayed save away from the default main loop: it can fire only
  // while a test iterates this one.
  void SetUp() override { context_ = g_main_context_new(); }
  // Stores are locals of the test body and are gone by now, so none still holds a timer on the
  // context.
  void TearDown() override { g_main_context_unref(context_); }

  // Runs the context for `duration`.
  void run_for(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
      // FALSE keeps the call from blocking when nothing is due, so the loop can watch its end
      // time; the short sleep below stops it from spinning.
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
    // Looks at the disk again instead of assuming why the loop ended, so a run past the limit
    // returns false.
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
  // Taken before set(), so the measured time is never shorter than the time the delay has really
  // run. That makes both uses sound: less than the delay here means that the save was not yet due,
  // and a finished save implies at least the delay.
  auto last_change = Clock::now();
  ASSERT_TRUE(store.set("a", 1).ok());
  run_for(std::chrono::milliseconds(60));
  // Only meaningful when the machine kept up: the delay cannot have passed.
  if (since(last_change) < std::chrono::milliseconds(KvStore::kAutoSaveDelayMs)) {
    EXPECT_FALSE(fs::exists(file));
  }
  last_change = Clock::now();
  ASSERT_TRUE(store.set("b", 2).ok());  // restarts the delay
  run_for(std::chrono::milliseconds(60));
  if (since(last_change) < std::chrono::milliseconds(KvStore::kAutoSaveDelayMs)) {
    EXPECT_FALSE(fs::exists(file));
  }
  ASSERT_TRUE(run_until_written(file));
  // Counted from the second change: had set("b") not restarted the delay, the save due from "a"
  // could come up to 60 ms or more too early.
  EXPECT_GE(since(last_change), std::chrono::milliseconds(KvStore::kAutoSaveDelayMs));
  EXPECT_EQ(read_file(file), "{\n  \"a\": 1,\n  \"b\": 2\n}");
  EXPECT_FALSE(store.save_pending());
}

TEST_F(AutoSave, ExplicitSaveWritesAtOnceAndCancelsThePendingOne) {
  TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  KvStore store(file, {}, context_);
  ASSERT_TRUE(store.set("a", 1).ok());
  EXPECT_TRUE(store.save_pending());
  ASSERT_TRUE(store.save().ok());
  EXPECT_FALSE(store.save_pending());
  EXPECT_EQ(read_file(file), "{\n  \"a\": 1\n}");
  // If the cancelled autosave still ran, it would restore the file we remove.
  fs::remove(file);
  // A cancelled save could show itself only while the context runs, so waiting without iterating
  // it would prove nothing.
  run_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(AutoSave, OffMeansOnlyExplicitSavesAndClosingFlushesPending) {
  TempFolder temp;
  const fs::path manual = temp.path() / "manual.json";
  {
    KvStore store(manual, {.auto_save = false}, context_);
    ASSERT_TRUE(store.set("a", 1).ok());
    // Without autosave a change is not even noted as pending, so closing the store has nothing to
    // flush and the file stays absent after the block.
    EXPECT_FALSE(store.save_pending());
    run_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(manual));
  }
  EXPECT_FALSE(fs::exists(manual));

  const fs::path automatic = temp.path() / "automatic.json";
  {
    // The context is not run in this block, so no timer can have written the file: it must come
    // from the store's destructor.
    KvStore store(automatic, {}, context_);
    ASSERT_TRUE(store.set("a", 1).ok());
  }
  // A change made just before the store closes is not lost.
  EXPECT_EQ(read_file(automatic), "{\n  \"a\": 1\n}");
}

}  // namespace
}  // namespace okaylight
