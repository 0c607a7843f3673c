/*
 * Checks three separate text-handling pieces of the shell: which addresses count as the embedded
 * page's own, how an event becomes a script for the page, and how command-line flags are parsed or
 * refused. No web view or main loop is needed, as each call is judged by its return value.
 */
#include "shell/page_view.hpp"
#include "shell/options.hpp"

#include <gtest/gtest.h>

namespace okaylight {
namespace {

TEST(PageOrigin, OnlyTheEmbeddedPagesOwnOrigin) {
  // The slash after the host is required. Without it, `localhost.example.org` and `localhost:8080`
  // would match as prefixes.
  const std::pair<const char*, bool> cases[] = {
      {"okaylight://localhost/", true},
      {"okaylight://localhost/index.html?x=1#y", true},
      {"okaylight://localhost/assets/index-1.js", true},
      {"okaylight://localhost", false},
      {"okaylight://localhost.example.org/", false},
      {"okaylight://localhost:8080/", false},
      {"okaylight://other/", false},
      {"http://localhost/", false},
      {"https://okaylight://localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, own] : cases) EXPECT_EQ(is_own_page(uri), own) << uri;
}

TEST(PageEvents, NameAndPayloadTravelAsJsonLiterals) {
  EXPECT_EQ(event_script("open-settings", nullptr),
            "window.__okaylight && window.__okaylight.emit(\"open-settings\", null);");
  // The quote inside the name comes out escaped, so the name stays one string argument and can't
  // end the call early.
  EXPECT_EQ(
      event_script("x\"); alert(1); (\"", Json{{"quote", "it's \"fine\"</script>"}}),
      R"(window.__okaylight && window.__okaylight.emit("x\"); alert(1); (\"", {"quote":"it's \"fine\"</script>"});)");
}

TEST(Options, KnownFlagsAndRefusals) {
  auto parsed = parse_options({"--mock-media", "--automation"});
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed.value().mock_media);
  EXPECT_TRUE(parsed.value().automation);
  EXPECT_FALSE(parsed.value().help);
  EXPECT_TRUE(parse_options({"-h"}).value().help);
  EXPECT_TRUE(parse_options({"--version"}).value().version);
  EXPECT_TRUE(parse_options({"--probe"}).value().probe);
  auto unknown = parse_options({"--mock-media", "--mockmedia"});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "unknown option: --mockmedia");
}

}  // namespace
}  // namespace okaylight
