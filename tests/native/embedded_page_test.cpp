/*
 * Holds the pages that find_page_file serves against the built UI on disk. The walk over the build
 * folder turns each regular file into a URL path, looks it up and compares bytes and MIME type
 * with the original. The other tests pin how a name's extension gives the type, and which paths
 * find nothing.
 */
#include "shell/embedded_page.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace okaylight {
namespace {

const std::filesystem::path kBuiltPage = std::filesystem::path(OKAYLIGHT_TEST_FIXTURES) / "../../ui/dist";

std::string text_of(const PageFile& file) {
  gsize size = 0;
  // The length comes from the GBytes, not from a terminator, so images and fonts with zero bytes
  // inside compare in full.
  const auto* data = static_cast<const char*>(g_bytes_get_data(file.content.get(), &size));
  return std::string(data, size);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(EmbeddedPage, MimeTypesFromTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-DDuTJgH4.js", "text/javascript"},
      {"/assets/chunk.mjs", "text/javascript"},
      {"/assets/index-x.css", "text/css"},
      {"/hushpad-icon.png", "image/png"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/assets/inter-latin-400.woff2", "font/woff2"},
      {"/assets.v2/file", "application/octet-stream"},
      {"/assets/index.js.map.unknown-extension", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(EmbeddedPage, EveryBuiltFileIsServedAsBuilt) {
  ASSERT_TRUE(std::filesystem::is_regular_file(kBuiltPage / "index.html")) << kBuiltPage;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kBuiltPage)) {
    if (!entry.is_regular_file()) continue;
    // The lookup key is the path below the build folder with forward slashes and a leading one:
    // ui/dist/assets/a.js is asked for as "/assets/a.js".
    const std::string path = "/" + entry.path().lexically_relative(kBuiltPage).generic_string();
    const auto file = find_page_file(path);
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(text_of(*file), read_file(entry.path())) << path;
    EXPECT_EQ(file->mime_type, mime_type_for(path)) << path;
    ++files;
  }
  EXPECT_GE(files, 3);  // the entry, its script and its style sheet at least
}

TEST(EmbeddedPage, RootIsTheEntryAndOtherPathsAreMissing) {
  const auto root = find_page_file("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->mime_type, "text/html");
  EXPECT_NE(text_of(*root).find("<html"), std::string::npos);
  ASSERT_TRUE(find_page_file(""));

  // Lookup is by exact name: folders, dot segments, doubled or trailing slashes and a missing
  // leading slash are not normalised into a match. Only "/" and "" stand for the entry.
  for (const char* path : {"/missing.js", "/assets", "/assets/", "/../index.html", "/./index.html",
                           "//index.html", "/index.html/", "index.html", "/../tray/default.png"}) {
    EXPECT_FALSE(find_page_file(path)) << path;
  }
}

}  // namespace
}  // namespace okaylight
