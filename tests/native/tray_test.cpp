#include "tray.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace okaylight::tray {
namespace {

TEST(TrayLook, ChoosesTooltipAndImageByExactState) {
  struct Case {
    std::string state;
    std::string tooltip;
    TrayImage image;
  };
  const Case cases[] = {
      {"ready", "Okaylight: you're ready", TrayImage::Default},
      {"checking", "Okaylight: checking\u2026", TrayImage::Default},
      {"ready-with-notes", "Okaylight: ready, with notes", TrayImage::Notes},
      {"not-ready", "Okaylight: one thing to fix", TrayImage::NotReady},
      {"idle", "Okaylight: pre-call readiness", TrayImage::Default},
      {"almost", "Okaylight: pre-call readiness", TrayImage::Default},
      {"", "Okaylight: pre-call readiness", TrayImage::Default},
      {"Ready", "Okaylight: pre-call readiness", TrayImage::Default},
      {"not-ready ", "Okaylight: pre-call readiness", TrayImage::Default},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("state \"" + c.state + "\"");
    const auto look = look_for_state(c.state);
    EXPECT_EQ(look.tooltip, c.tooltip);
    EXPECT_EQ(look.image, c.image);
  }
}

TEST(TrayMenu, HasTheFiveEntriesInOrder) {
  const std::vector<std::pair<std::string, std::string>> expected{
      {"run", "Run Preflight"}, {"show", "Show Okaylight"}, {"settings", "Settings\u2026"},
      {"", ""},                 {"quit", "Quit Okaylight"},
  };
  const auto& entries = menu_entries();
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].id, expected[i].first);
    EXPECT_EQ(entries[i].label, expected[i].second);
  }
}

TEST(TrayPlacement, CentresUnderTheItemAndUsesTheRoomAboveOnlyWhenThereIsSome) {
  struct Case {
    const char* what;
    Rect item;
    Size window;
    Point expected;
  };
  const Case cases[] = {
      {"top panel: no room above, top edges level", {1000, 4, 24, 24}, {420, 660}, {802, 4}},
      {"bottom panel: window sits above the item", {1000, 1050, 24, 24}, {420, 660}, {802, 390}},
      {"exactly enough room above", {1000, 660, 0, 0}, {420, 660}, {790, 0}},
      {"one pixel short of room above", {1000, 659, 0, 0}, {420, 660}, {790, 659}},
      {"odd sizes halve downward", {101, 10, 25, 0}, {421, 5}, {101 + 12 - 210, 5}},
      {"negative halves truncate toward zero", {-7, 20, -3, 0}, {-5, 30}, {-7 - 1 + 2, 20}},
      {"item left of the screen", {-300, 0, 0, 0}, {420, 660}, {-510, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(place_under(c.item, c.window), c.expected);
  }
  EXPECT_EQ(place_under(std::nullopt, Size{420, 660}), std::nullopt);
}

TEST(TrayImages, CompiledInImagesDecodeAtTheirSizes) {
  struct Case {
    TrayImage image;
    int size;
  };
  for (const auto& c : {Case{TrayImage::Default, 128}, Case{TrayImage::Notes, 1000},
                        Case{TrayImage::NotReady, 1000}}) {
    const auto pixbuf = decode_image(c.image);
    ASSERT_TRUE(pixbuf);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), c.size);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), c.size);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
  }
  const auto pixmaps = tray_pixmaps(status_icon().get());
  std::vector<int> heights;
  for (const auto& p : pixmaps) {
    heights.push_back(p.height);
    EXPECT_EQ(p.width, p.height);
    EXPECT_EQ(p.argb.size(), static_cast<std::size_t>(p.width * p.height * 4));
  }
  EXPECT_EQ(heights, (std::vector<int>{16, 22, 24, 32, 48, 64}));
}

TEST(TrayImages, PixelsTravelAsArgbInNetworkOrder) {
  // Two pixels, RGBA: opaque pure red, then half-transparent (10, 20, 30).
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1));
  guint8* p = gdk_pixbuf_get_pixels(pixbuf.get());
  const guint8 rgba[] = {255, 0, 0, 255, 10, 20, 30, 128};
  std::copy(std::begin(rgba), std::end(rgba), p);
  const auto argb = to_argb(pixbuf.get());
  EXPECT_EQ(argb.argb, (std::vector<std::uint8_t>{255, 255, 0, 0, 128, 10, 20, 30}));
}

class FakeWindow final : public WindowControl {
 public:
  void show() override { visible = true, log.push_back("show"); }
  void hide() override { visible = false, log.push_back("hide"); }
  void focus() override { log.push_back("focus"); }
  void toggle() override { log.push_back("toggle"); }
  void move(int x, int y) override { log.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
  bool is_visible() const override { return visible; }
  void start_dragging() override {}

  bool visible = false;
  std::vector<std::string> log;
};

struct TrayFixture : ::testing::Test {
  TrayFixture() {
    tray.window = &window;
    tray.window_outer_size = [] { return std::optional<Size>(Size{420, 660}); };
    tray.emit = [this](const std::string& event) { window.log.push_back("emit " + event); };
    tray.quit = [this] { window.log.push_back("quit"); };
  }
  FakeWindow window;
  Tray tray;
};

TEST_F(TrayFixture, LeftClicksToggleUnderTheItemOtherClicksOnlyRecordIt) {
  on_item_click(tray, ClickKind::Other, Rect{500, 0, 0, 0});
  EXPECT_FALSE(window.visible);
  on_item_click(tray, ClickKind::Left, Rect{1000, 2, 0, 0});
  on_item_click(tray, ClickKind::Left, Rect{1000, 2, 0, 0});
  EXPECT_EQ(window.log, (std::vector<std::string>{"move 790,2", "show", "focus", "hide"}));
  EXPECT_EQ(tray.item_rect.get(), (Rect{1000, 2, 0, 0}));
}

TEST_F(TrayFixture, MenuEntriesShowTheWindowBeforeTheirEvent) {
  for (const char* id : {"run", "show", "settings", "quit", "unknown"}) on_menu_choice(tray, id);
  // No rectangle known yet: the window keeps its place.
  EXPECT_EQ(window.log, (std::vector<std::string>{"show", "focus", "emit run-preflight", "show", "focus",
                                                  "show", "focus", "emit open-settings", "quit"}));
}

TEST_F(TrayFixture, ShowWindowFromAnotherThreadRunsOnTheMainContext) {
  tray.main_context = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(tray.main_context));  // this thread is the main thread
  tray.item_rect.record(Rect{1000, 700, 0, 0});
  std::thread([this] { show_window(tray); }).join();
  EXPECT_TRUE(window.log.empty());
  while (g_main_context_iteration(tray.main_context, FALSE)) {
  }
  g_main_context_release(tray.main_context);
  EXPECT_EQ(window.log, (std::vector<std::string>{"move 790,40", "show", "focus"}));
}

TEST_F(TrayFixture, StateWithoutAStatusItemIsRefused) {
  const auto result = set_tray_state(tray, "ready");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "tray not found");
}

}  // namespace
}  // namespace okaylight::tray
