#include "shell/embedded_page.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace okaylight {
namespace {

TEST(EmbeddedPage, MimeTypesFromTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-DDuTJgH4.js", "text/javascript"},
      {"/assets/index-x.css", "text/css"},
      {"/hushpad-icon.png", "image/png"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/README", "application/octet-stream"},
      {"/assets.v2/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(EmbeddedPage, BuiltPageIsCompiledInWithItsEntry) {
  auto page = PageFiles::expand(embedded_page_files());
  ASSERT_TRUE(page.ok()) << page.error();
  const PageFiles::File* index = page.value().find("/");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->mime_type, "text/html");
  EXPECT_NE(index->content.find("<html"), std::string::npos);
  EXPECT_EQ(page.value().find("/index.html"), index);
  EXPECT_EQ(page.value().find("/missing.js"), nullptr);
  EXPECT_EQ(page.value().find("/../index.html"), nullptr);
}

TEST(EmbeddedPage, DamagedDataIsAnError) {
  const std::string text = "<html>hello</html>";
  std::vector<unsigned char> packed(compressBound(text.size()));
  uLongf size = packed.size();
  ASSERT_EQ(compress(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
  const EmbeddedFile good{"/index.html", packed.data(), size, text.size()};
  auto expanded = PageFiles::expand(std::span(&good, 1));
  ASSERT_TRUE(expanded.ok());
  EXPECT_EQ(expanded.value().find("/")->content, text);

  const EmbeddedFile wrong_size{"/index.html", packed.data(), size, text.size() + 1};
  const EmbeddedFile truncated{"/index.html", packed.data(), size / 2, text.size()};
  for (const EmbeddedFile& bad : {wrong_size, truncated}) {
    auto result = PageFiles::expand(std::span(&bad, 1));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "the embedded page file /index.html is damaged");
  }
}

}  // namespace
}  // namespace okaylight
