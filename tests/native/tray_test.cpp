/*
 * Checks the tray from its tables up to its behaviour. The first tests call free functions with
 * plain values: the look for a state, the menu entries, where the window goes for an anchor point,
 * and which anchor to use when a click gives none. The image tests decode the built-in pictures
 * and look at the resulting pixels. The last ones drive a Tray whose window, events and quit all
 * write to one log, so the order of effects across them can be compared.
 */
#include "tray/tray.hpp"
#include "tray/small_mark.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace okaylight::tray {
namespace {

// Matching is exact: an unknown word, a capital letter or a trailing space all give the idle
// tooltip with the default image, never a near match.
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
      {"run", "Run Preflight"},   {"show", "Show Okaylight"}, {"settings", "Settings\u2026"}, {"", ""},
      {"quit", "Quit Okaylight"},
  };
  const auto& entries = menu_entries();
  // Stops the test on a size mismatch, because the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].id, expected[i].first);
    EXPECT_EQ(entries[i].label, expected[i].second);
  }
}

// A 1280x800 monitor with a 30 px panel on top and a 40 px one at the bottom,
// and a 1920x1080 monitor to its right without panels.
const Monitor kLeft{{0, 0, 1280, 800}, {0, 30, 1280, 730}};
// The first rectangle is the whole monitor, the second its work area; here they are equal. It
// begins at x 1280, one past kLeft's last column 1279, so the two share no point.
const Monitor kRight{{1280, 0, 1920, 1080}, {1280, 0, 1920, 1080}};

// Horizontally the window is centred on the anchor, then held inside the work area: anchor 1270
// gives 1270 - 210 = 1060, but the right limit on kLeft is 1280 - 420 = 860. The monitor is chosen
// by the anchor, not by the window, so an anchor at 1285 stays on kRight although the centred
// window would begin at 1075.
TEST(TrayPlacement, CentresUnderTheAnchorAndStaysInTheWorkAreaOfItsMonitor) {
  struct Case {
    const char* what;
    Point anchor;
    Size window;
    std::vector<Monitor> monitors;
    Point expected;
  };
  const Size window{420, 660};
  // Vertically the window goes above the anchor if it fits there, else level with it, and is then
  // held in the work area. With kLeft, anchor y 795 gives 795 - 660 = 135, cut to 760 - 660 = 100.
  // Anchor y 600 has no room above, starts level at 600 and is pulled up to 100 too. For a window
  // larger than the work area the top-left limit wins over the bottom-right one, giving {0, 30}.
  const Case cases[] = {
      {"no monitors known: centred, above when there is room", {1000, 1050}, window, {}, {790, 390}},
      {"no monitors known: level with the anchor near the top", {1000, 4}, window, {}, {790, 4}},
      {"odd sizes halve toward zero", {101, 10}, {421, 5}, {}, {101 - 210, 5}},
      {"middle of the screen: centred, level", {640, 100}, window, {kLeft}, {430, 100}},
      {"top panel: pushed below the panel", {640, 5}, window, {kLeft}, {430, 30}},
      {"bottom panel: above the anchor, inside the work area", {640, 795}, window, {kLeft}, {430, 100}},
      {"no room above, none below: pulled up into the work area", {640, 600}, window, {kLeft}, {430, 100}},
      {"right edge", {1270, 5}, window, {kLeft, kRight}, {860, 30}},
      {"left edge", {3, 400}, window, {kLeft}, {0, 100}},
      {"top-right corner", {1279, 0}, window, {kLeft}, {860, 30}},
      {"bottom-left corner", {0, 799}, window, {kLeft}, {0, 100}},
      {"second monitor's left edge: stays on that monitor",
       {1285, 1079},
       window,
       {kLeft, kRight},
       {1280, 419}},
      {"second monitor's right edge", {3199, 0}, window, {kLeft, kRight}, {2780, 0}},
      {"off every monitor: the nearest one", {5000, -40}, window, {kLeft, kRight}, {2780, 0}},
      {"window larger than the work area: top-left corner inside", {640, 400}, {1400, 900}, {kLeft}, {0, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(place_window(c.anchor, c.window, c.monitors), c.expected);
  }
}

// A reported point is used if it lies on a monitor and is not far from the pointer, when the
// pointer is known. (0,0) counts as no answer even though it lies on kLeft.
TEST(TrayPlacement, UnusableClickPointsFallBackToThePointerThenTheTopRight) {
  struct Case {
    const char* what;
    Point reported;
    Screen screen;
    std::optional<Point> expected;
  };
  // The last resort is the top-right pixel of the first monitor's work area: x 0 + 1280 - 1 =
  // 1279, y 30. With no monitors and no pointer a reported point is taken as it is, but (0,0)
  // yields no anchor at all.
  const Case cases[] = {
      {"a point on a monitor, at the pointer", {1200, 10}, {{kLeft}, Point{1210, 12}}, Point{1200, 10}},
      {"a point on a monitor, pointer unknown", {1200, 10}, {{kLeft}, std::nullopt}, Point{1200, 10}},
      {"(0,0): the pointer", {0, 0}, {{kLeft}, Point{1210, 12}}, Point{1210, 12}},
      {"(0,0) without a pointer: top-right of the work area",
       {0, 0},
       {{kLeft, kRight}, std::nullopt},
       Point{1279, 30}},
      {"local to the host's widget: far from the pointer",
       {12, 9},
       {{kLeft}, Point{1210, 790}},
       Point{1210, 790}},
      {"off every monitor", {-50, 4000}, {{kLeft}, Point{600, 790}}, Point{600, 790}},
      {"nothing known about the desktop", {900, 500}, {}, Point{900, 500}},
      {"(0,0) and nothing known", {0, 0}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(click_anchor(c.reported, c.screen), c.expected);
  }
}

TEST(TrayPlacement, BeforeAnyClickTheTrayIsBesideTheOnlyBottomPanelElseAtTheTop) {
  struct Case {
    const char* what;
    std::vector<Monitor> monitors;
    std::optional<Point> expected;
  };
  const Rect screen{0, 0, 1920, 1080};
  // The panel's place is read from the gap between monitor and work area. A height of 1036 from y
  // 0 leaves 44 px at the bottom only, so the anchor is the last row above it, 1035. Gaps at both
  // ends, at the side or nowhere give the top-right pixel. The first monitor in the list is the
  // primary one.
  const Case cases[] = {
      {"a top bar (GNOME)", {{screen, {0, 32, 1920, 1048}}}, Point{1919, 32}},
      {"a bottom panel (KDE, LXQt)", {{screen, {0, 0, 1920, 1036}}}, Point{1919, 1035}},
      {"a top panel and a bottom dock (Xfce)", {kLeft, kRight}, Point{1279, 30}},
      {"no panel at all (a tiling compositor)", {{screen, screen}}, Point{1919, 0}},
      {"a panel on the left only", {{screen, {60, 0, 1860, 1080}}}, Point{1919, 0}},
      {"only the primary monitor counts", {kRight, {screen, {0, 0, 1920, 1036}}}, Point{3199, 0}},
      {"no monitor", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(likely_tray_anchor(c.monitors), c.expected);
  }
}

TEST(TrayImages, CompiledInImagesDecodeAtTheirSizes) {
  struct Case {
    TrayImage image;
    int size;
  };
  for (const auto& c :
       {Case{TrayImage::Default, 128}, Case{TrayImage::Notes, 1000}, Case{TrayImage::NotReady, 1000}}) {
    const auto pixbuf = decode_image(c.image);
    ASSERT_TRUE(pixbuf);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), c.size);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), c.size);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
  }
  // Made from the 128 px image, in ascending order; the next test relies on the smallest being at
  // the front. Four bytes per pixel with no padding between rows gives 16 * 16 * 4 = 1024 bytes
  // for the first.
  const auto pixmaps = tray_pixmaps(decode_image(TrayImage::Default).get());
  std::vector<int> heights;
  for (const auto& p : pixmaps) {
    heights.push_back(p.height);
    EXPECT_EQ(p.width, p.height);
    EXPECT_EQ(p.argb.size(), static_cast<std::size_t>(p.width * p.height * 4));
  }
  EXPECT_EQ(heights, (std::vector<int>{16, 22, 24, 32, 48, 64, 96, 128}));
}

TEST(TrayImages, AtSixteenPixelsTheBarsStandApartInTheImagesColour) {
  for (const TrayImage image : {TrayImage::Default, TrayImage::Notes, TrayImage::NotReady}) {
    const auto source = decode_image(image);
    ASSERT_TRUE(source);
    const auto small = tray_pixmaps(source.get()).front();
    ASSERT_EQ(small.height, 16);
    // Points at the four bytes of one pixel, alpha first: x 0 in row 10 begins at (10 * 16 + 0) *
    // 4 = 640.
    const auto pixel = [&](int x, int y) { return &small.argb[static_cast<std::size_t>((y * 16 + x) * 4)]; };
    // Across the bars at their common height: bar, gap, bar, gap, tick.
    std::string row;
    // Reads the alpha only: above 200 is solid, below 40 is clear, and '+' marks a blurred edge in
    // between. Two bars of two pixels, each followed by a clear one, make "##.##."; the last two
    // columns are not judged.
    for (int x = 0; x < 8; ++x) row += pixel(x, 10)[0] > 200 ? '#' : pixel(x, 10)[0] < 40 ? '.' : '+';
    EXPECT_EQ(row.substr(0, 6), "##.##.");
    // The bars are the image's own colour.
    const Rgb colour = mark_colour(source.get());
    const std::uint8_t* bar = pixel(0, 10);
    // The colour's parts run from 0 to 1, hence the factor 255; a difference of one step is
    // allowed for rounding.
    EXPECT_NEAR(bar[1], colour.red * 255, 1.0);
    EXPECT_NEAR(bar[2], colour.green * 255, 1.0);
    EXPECT_NEAR(bar[3], colour.blue * 255, 1.0);
  }
}

TEST(TrayImages, PixelsTravelAsArgbInNetworkOrder) {
  // Two pixels, RGBA: opaque pure red, then half-transparent (10, 20, 30).
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1));
  guint8* p = gdk_pixbuf_get_pixels(pixbuf.get());
  const guint8 rgba[] = {255, 0, 0, 255, 10, 20, 30, 128};
  // With a single row, the padding GdkPixbuf may put between rows does not matter, so the eight
  // bytes can be copied in one go.
  std::copy(std::begin(rgba), std::end(rgba), p);
  const auto argb = to_argb(pixbuf.get());
  // Alpha moves to the front, and the half-transparent pixel keeps 10, 20, 30: colours are not
  // multiplied by alpha.
  EXPECT_EQ(argb.argb, (std::vector<std::uint8_t>{255, 255, 0, 0, 128, 10, 20, 30}));
}

// Keeps the visibility that a left click toggles on, and logs calls in the order they come.
class FakeWindow final : public WindowControl {
 public:
  void show() override { visible = true, log.push_back("show"); }
  void hide() override { visible = false, log.push_back("hide"); }
  void focus() override { log.push_back("focus"); }
  void move(int x, int y) override { log.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
  bool is_visible() const override { return visible; }
  void start_dragging() override {}

  bool visible = false;
  std::vector<std::string> log;
};

struct TrayFixture : ::testing::Test {
  // Declared before tray, which holds a reference to it and whose callbacks append to its log.
  FakeWindow window;
  Tray tray{TrayLinks{.window = window,
                      .window_size =
                          [] {
                            return Size{420, 660};
                          },
                      .screen =
                          [] {
                            return Screen{{kLeft}, std::nullopt};
                          },
                      .emit = [this](const std::string& event) { window.log.push_back("emit " + event); },
                      .quit = [this] { window.log.push_back("quit"); },
                      .settings = [] { return nullptr; },
                      .shortcut_label = [] { return std::nullopt; }}};
};

TEST_F(TrayFixture, LeftClicksToggleUnderTheItemOtherClicksOnlyRecordIt) {
  on_item_click(tray, ClickKind::Other, Point{500, 0});
  EXPECT_FALSE(window.visible);
  on_item_click(tray, ClickKind::Left, Point{1000, 2});
  on_item_click(tray, ClickKind::Left, Point{1000, 2});
  // The first left click finds the window hidden and places it at x 1000 - 210 = 790, with y 2
  // pushed to 30 below the panel. The second finds it visible and only hides it. The other click
  // left no entry.
  EXPECT_EQ(window.log, (std::vector<std::string>{"move 790,30", "show", "focus", "hide"}));
  EXPECT_EQ(tray.item_anchor, (Point{1000, 2}));
}

TEST_F(TrayFixture, MenuEntriesShowTheWindowBeforeTheirEvent) {
  for (const char* id : {"run", "show", "settings", "quit", "unknown"}) on_menu_choice(tray, id);
  // No click yet: each show goes to the top-right corner, beside the top panel.
  EXPECT_EQ(window.log, (std::vector<std::string>{"move 860,30", "show", "focus", "emit run-preflight",
                                                  "move 860,30", "show", "focus", "move 860,30", "show",
                                                  "focus", "emit open-settings", "quit"}));
}

TEST_F(TrayFixture, ShowWindowPlacesItUnderTheLastClick) {
  tray.item_anchor = Point{1000, 700};
  show_window(tray);
  // Here there is room above the anchor: 700 - 660 = 40, still below the panel's edge at 30.
  EXPECT_EQ(window.log, (std::vector<std::string>{"move 790,40", "show", "focus"}));
}

TEST_F(TrayFixture, StateWithoutAStatusItemIsRefused) {
  // The fixture never gives the tray a status item, so even a known state has nothing to act on.
  const auto result = set_tray_state(tray, "ready");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "tray not found");
}

}  // namespace
}  // namespace okaylight::tray
